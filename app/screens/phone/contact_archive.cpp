/*
 * Turns a list of favourite contacts into a keyed-archive binary property list and back, and reads
 * and writes the favourites file around that. Encoder builds the "$objects" table: index 0 is the
 * "$null" marker, and every other object is named by its index as a UID reference. archiveContacts
 * puts the list at index 1, followed by each contact and its values, with the contact class
 * description added once. unarchiveContacts checks the header and the raw byte shape before
 * libplist parses anything, then hands the object table to a Decoder, which walks only list,
 * contact, then text or data, and keeps the first failure reason. readContactsFile maps read and
 * decode outcomes onto a ContactsFileStatus and moves damaged files aside; writeContactsFile
 * refuses a list whose archive the reader would not take back.
 */
#include "app/screens/phone/contact_archive.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <memory>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/plist_shape.h"

namespace {

// A favourites archive is four values deep (top, objects, contact, class
// names); the margin only lets odd but harmless writers through.
constexpr int kMaxArchiveDepth = 8;
// Cap on the number of values the raw shape check lets through; it is passed with the depth limit
// to plistShapeWithin before any parsing.
constexpr uint64_t kMaxArchiveValues = 1000000;

// Class name written for every contact object and required of each one on reading; a list item of
// any other class makes the file damaged.
const char* const kContactClass = "ContactModel";
// Both encoder and decoder index this array as 0 first name, 1 last name, 2 number, so the order
// must stay the same on both sides for an archive to read back.
const char* const kFields[] = {"firstName", "lastName", "phoneNumber"};

using PlistPtr = std::unique_ptr<void, void (*)(plist_t)>;

// Wraps a node so that plist_free releases it, with its whole subtree, when the pointer goes out
// of scope.
PlistPtr owned(plist_t p) { return PlistPtr(p, plist_free); }

// Builds the class description that an object's "$class" refers to: "$classname" is the class
// itself, and "$classes" is the chain in the order the caller passes it.
plist_t classNode(const char* name, std::initializer_list<const char*> chain) {
  plist_t c = plist_new_dict();
  plist_dict_set_item(c, "$classname", plist_new_string(name));
  plist_t classes = plist_new_array();
  for (const char* n : chain) plist_array_append_item(classes, plist_new_string(n));
  plist_dict_set_item(c, "$classes", classes);
  return c;
}

// --- encoding --------------------------------------------------------------

class Encoder {
 public:
  // Index 0 of the object table is always "$null", so the reference UID 0 means nil and add hands
  // out 1 first.
  Encoder() : mObjects(plist_new_array()) { plist_array_append_item(mObjects, plist_new_string("$null")); }

  // Appends an object and gives its reference.
  plist_t add(plist_t object) {
    // The table's size before the append is the new object's index: with only "$null" present, the
    // first object added gets UID 1.
    const uint64_t uid = plist_array_get_size(mObjects);
    plist_array_append_item(mObjects, object);
    return plist_new_uid(uid);
  }
  plist_t text(const std::optional<std::string>& s) {
    // An absent text becomes the nil reference 0 and adds nothing to the table; a present one,
    // even an empty string, gets its own string object.
    return s ? add(plist_new_string(s->c_str())) : plist_new_uid(0);
  }
  plist_t data(const std::optional<std::vector<uint8_t>>& d) {
    if (!d) return plist_new_uid(0);
    return add(plist_new_data(reinterpret_cast<const char*>(d->data()), d->size()));
  }
  // Hands out the table node itself; once archiveContacts sets it into the root dictionary, the
  // root owns it and frees it with the rest.
  plist_t objects() { return mObjects; }

 private:
  plist_t mObjects;
};

// --- decoding --------------------------------------------------------------

class Decoder {
 public:
  // The table size is taken once here; every reference is checked against it, so no lookup indexes
  // past the table.
  explicit Decoder(plist_t objects) : mObjects(objects), mCount(plist_array_get_size(objects)) {}

  // Keeps only the first reason given. Inner calls fail first, and outer calls that then fail as a
  // consequence cannot overwrite it. It always returns false, so a caller can write `return
  // fail(...)`.
  bool fail(const std::string& why) {
    if (mWhy.empty()) mWhy = why;
    return false;
  }
  const std::string& why() const { return mWhy; }

  // The object a reference names; null for nil (reference 0) or a bad one.
  bool deref(plist_t ref, plist_t& object) {
    object = nullptr;
    // A null ref, such as a missing "$class" key, is refused here; leaf, by contrast, treats a
    // missing ref as nil before it gets this far.
    if (!ref || plist_get_node_type(ref) != PLIST_UID) return fail("a value that is no reference");
    uint64_t uid = 0;
    plist_get_uid_val(ref, &uid);
    // This check comes before the uint32_t cast below, so a UID of 2^32 or more cannot wrap around
    // to a valid index.
    if (uid >= mCount) return fail("a reference past the object table");
    // UID 0 leaves the object null, so callers see nil rather than the "$null" string.
    if (uid != 0) object = plist_array_get_item(mObjects, static_cast<uint32_t>(uid));
    return true;
  }

  // The class name of an archived object (a dictionary with "$class").
  bool className(plist_t object, std::string& name) {
    // A non-dictionary gives false with no reason recorded; each caller that reaches this with a
    // non-dictionary records its own reason.
    if (plist_get_node_type(object) != PLIST_DICT) return false;
    plist_t cls = nullptr;
    // The class reference must name a real dictionary; nil or a plain value counts as no class.
    if (!deref(plist_dict_get_item(object, "$class"), cls) || !cls ||
        plist_get_node_type(cls) != PLIST_DICT)
      return fail("an object without a class");
    plist_t n = plist_dict_get_item(cls, "$classname");
    if (!n || plist_get_node_type(n) != PLIST_STRING) return fail("a class without a name");
    uint64_t length = 0;
    const char* p = plist_get_string_ptr(n, &length);
    // The name is built from the reported length rather than a terminator, so it is taken exactly
    // as stored.
    name.assign(p, static_cast<size_t>(length));
    return true;
  }

  // The plain value a reference names, of `type`: the object itself, or
  // the one under `key` of a wrapper of one of `classes`. Null for nil (an
  // absent key included).
  bool leaf(plist_t ref, plist_type type, std::initializer_list<const char*> classes,
            std::initializer_list<const char*> keys, const char* what, plist_t& out) {
    out = nullptr;
    // A key absent from the contact dictionary arrives as a null ref and reads as nil, so a
    // contact lacking a field still decodes.
    if (!ref) return true;
    plist_t object = nullptr;
    if (!deref(ref, object)) return false;
    if (!object) return true;
    // A dictionary here is a wrapper. Its class must be one of `classes`, and the value comes from
    // the first key in `keys` that is present; for data, "NS.data" is tried before "NS.bytes".
    if (plist_get_node_type(object) == PLIST_DICT) {
      std::string cls;
      if (!className(object, cls)) return false;
      if (std::find(classes.begin(), classes.end(), cls) == classes.end())
        return fail(std::string(what) + " of class " + cls);
      plist_t inner = nullptr;
      for (const char* k : keys)
        if (!inner) inner = plist_dict_get_item(object, k);
      object = inner;
    }
    // A wrapper holding none of the keys and a value of the wrong type both fail here; for
    // example, an integer where a text is expected gives "a text that is none".
    if (!object || plist_get_node_type(object) != type) return fail(std::string(what) + " that is none");
    out = object;
    return true;
  }

  bool text(plist_t ref, std::optional<std::string>& out) {
    // Reset first, so a nil value leaves the field absent rather than keeping an earlier one.
    out.reset();
    plist_t value = nullptr;
    if (!leaf(ref, PLIST_STRING, {"NSString", "NSMutableString"}, {"NS.string"}, "a text", value))
      return false;
    if (!value) return true;
    uint64_t length = 0;
    const char* p = plist_get_string_ptr(value, &length);
    // The text is copied by length, so any embedded zero bytes survive.
    out = std::string(p, static_cast<size_t>(length));
    return true;
  }

  bool data(plist_t ref, std::optional<std::vector<uint8_t>>& out) {
    out.reset();
    plist_t value = nullptr;
    if (!leaf(ref, PLIST_DATA, {"NSData", "NSMutableData"}, {"NS.data", "NS.bytes"}, "data", value))
      return false;
    if (!value) return true;
    uint64_t length = 0;
    const auto* b = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(value, &length));
    out = std::vector<uint8_t>(b, b + length);
    return true;
  }

  // The reference must name a non-nil dictionary of class ContactModel. Its four fields are read
  // in order, stopping at the first one that fails.
  bool contact(plist_t ref, ContactModel& out) {
    plist_t object = nullptr;
    if (!deref(ref, object)) return false;
    std::string cls;
    if (!object || !className(object, cls) || cls != kContactClass)
      return fail("a list item that is no contact");
    return text(plist_dict_get_item(object, kFields[0]), out.firstName) &&
           text(plist_dict_get_item(object, kFields[1]), out.lastName) &&
           text(plist_dict_get_item(object, kFields[2]), out.phoneNumber) &&
           data(plist_dict_get_item(object, "imgData"), out.imgData);
  }

  // A contact is decoded the first time the list names it; later references
  // to the same object copy that result. Every copy counts against the byte
  // budget, so a list that names one large contact many times is refused
  // before the copies exhaust memory.
  bool listItem(plist_t ref, std::vector<ContactModel>& out) {
    // The UID is read directly, before deref, because it is the key of mDecoded; so the reference
    // check is repeated here.
    if (!ref || plist_get_node_type(ref) != PLIST_UID) return fail("a value that is no reference");
    uint64_t uid = 0;
    plist_get_uid_val(ref, &uid);
    // A repeated reference skips decoding but still pays its bytes to the budget.
    auto seen = mDecoded.find(uid);
    if (seen != mDecoded.end()) {
      if (!spend(seen->second.second)) return false;
      // The stored index points at the first copy's slot; `out` only grows while decoding, so that
      // index stays valid.
      out.push_back(out[seen->second.first]);
      return true;
    }
    ContactModel c;
    if (!contact(ref, c)) return false;
    // For example, names of 4 and 5 bytes, a 10-byte number and a 1,000-byte picture cost
    // sizeof(ContactModel) + 1,019 bytes.
    const uint64_t bytes = decodedBytes(c);
    if (!spend(bytes)) return false;
    // The contact is recorded only after its bytes were spent, so a refused contact leaves no
    // entry behind.
    mDecoded.emplace(uid, std::make_pair(out.size(), bytes));
    out.push_back(std::move(c));
    return true;
  }

  // The root must be an NSArray or NSMutableArray dictionary whose "NS.objects" is an array of
  // references. Items decode in order, and the first bad one stops the whole list.
  bool list(plist_t ref, std::vector<ContactModel>& out) {
    plist_t object = nullptr;
    if (!deref(ref, object)) return false;
    std::string cls;
    if (!object || !className(object, cls) || (cls != "NSArray" && cls != "NSMutableArray"))
      return fail("a root that is no list");
    plist_t items = plist_dict_get_item(object, "NS.objects");
    if (!items || plist_get_node_type(items) != PLIST_ARRAY) return fail("a list without items");
    const uint32_t n = plist_array_get_size(items);
    for (uint32_t i = 0; i < n; ++i)
      if (!listItem(plist_array_get_item(items, i), out)) return false;
    return true;
  }

 private:
  // The bytes charged for a decoded contact: the struct itself plus the payload of each present
  // string and picture. Allocator overhead is not counted.
  static uint64_t decodedBytes(const ContactModel& c) {
    uint64_t n = sizeof(ContactModel);
    for (const auto* t : {&c.firstName, &c.lastName, &c.phoneNumber})
      if (*t) n += (*t)->size();
    if (c.imgData) n += c.imgData->size();
    return n;
  }
  bool spend(uint64_t bytes) {
    // The limit is compared as a subtraction rather than as mSpent + bytes, so it cannot overflow.
    // mSpent never exceeds the limit, so the subtraction cannot wrap either.
    if (bytes > kMaxContactsDecodedBytes - mSpent)
      return fail("more decoded contents than a favourites list holds");
    mSpent += bytes;
    return true;
  }

  plist_t mObjects;
  uint32_t mCount;
  std::string mWhy;
  uint64_t mSpent = 0;
  std::map<uint64_t, std::pair<size_t, uint64_t>> mDecoded;  // reference -> (index in the list, bytes)
};

// True only for a string node whose entire text equals `text`; a null node or any other type gives
// false.
bool isString(plist_t node, const char* text) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return false;
  uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  return std::string(p, static_cast<size_t>(length)) == text;
}

}  // namespace

std::vector<uint8_t> archiveContacts(const std::vector<ContactModel>& contacts) {
  Encoder e;
  // The list comes first, so the root is always object 1.
  plist_t list = plist_new_dict();
  plist_t listRef = e.add(list);
  // The contact class is added to the table at the first contact, after that contact's values. Its
  // reference is copied into every contact, and the original is freed after the loop because no
  // node owns it.
  plist_t contactClass = nullptr;
  plist_t items = plist_new_array();
  for (const ContactModel& c : contacts) {
    plist_t object = plist_new_dict();
    plist_t ref = e.add(object);
    plist_dict_set_item(object, kFields[0], e.text(c.firstName));
    plist_dict_set_item(object, kFields[1], e.text(c.lastName));
    plist_dict_set_item(object, kFields[2], e.text(c.phoneNumber));
    plist_dict_set_item(object, "imgData", e.data(c.imgData));
    // With an empty list this never runs, so no contact class is written at all.
    if (!contactClass) contactClass = e.add(classNode(kContactClass, {kContactClass, "NSObject"}));
    plist_dict_set_item(object, "$class", plist_copy(contactClass));
    plist_array_append_item(items, ref);
  }
  if (contactClass) plist_free(contactClass);
  plist_dict_set_item(list, "NS.objects", items);
  // The list's own class is added last, after all the contacts.
  plist_dict_set_item(list, "$class",
                      e.add(classNode("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));

  PlistPtr root = owned(plist_new_dict());
  plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", listRef);
  plist_dict_set_item(root.get(), "$top", top);
  plist_dict_set_item(root.get(), "$objects", e.objects());

  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &bin, &length);
  // The bytes are copied into the vector, so the buffer libplist allocated can be released right
  // after.
  std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(bin), reinterpret_cast<uint8_t*>(bin) + length);
  plist_to_bin_free(bin);
  return out;
}

bool unarchiveContacts(const uint8_t* data, size_t size, std::vector<ContactModel>& out,
                       std::string* why) {
  out.clear();
  // Every refusal also clears `out`, so a partial list from a failing Decoder never reaches the
  // caller.
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    out.clear();
    return false;
  };
  // Inputs shorter than 8 bytes are refused, and the first six bytes must read "bplist".
  if (size < 8 || std::string(reinterpret_cast<const char*>(data), 6) != "bplist")
    return refuse("not a binary property list");
  // plist_from_bin takes a 32-bit length, so larger inputs are refused before the cast below.
  if (size > UINT32_MAX || !platform::plistShapeWithin(data, size, kMaxArchiveDepth, kMaxArchiveValues))
    return refuse("malformed, cyclic or nested too deeply");
  plist_t parsed = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &parsed);
  if (!parsed) return refuse("unparsable");
  PlistPtr root = owned(parsed);
  if (plist_get_node_type(parsed) != PLIST_DICT) return refuse("not a keyed archive");
  if (!isString(plist_dict_get_item(parsed, "$archiver"), "NSKeyedArchiver"))
    return refuse("not a keyed archive");
  plist_t objects = plist_dict_get_item(parsed, "$objects");
  plist_t top = plist_dict_get_item(parsed, "$top");
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top ||
      plist_get_node_type(top) != PLIST_DICT)
    return refuse("a keyed archive without objects");
  // The Decoder reads reference 0 as nil, so index 0 must hold the "$null" marker.
  if (!isString(plist_array_get_item(objects, 0), "$null"))
    return refuse("a keyed archive without its nil");
  Decoder d(objects);
  if (!d.list(plist_dict_get_item(top, "root"), out)) return refuse(d.why());
  return true;
}

ContactsFileRead readContactsFile(const std::string& path) {
  // `r` starts as Missing with no contacts, which is exactly what a missing file returns.
  ContactsFileRead r;
  std::vector<uint8_t> bytes;
  const platform::ReadStatus status =
      platform::readRegularFile(path, kMaxContactsFileBytes, platform::Links::Follow, bytes);
  if (status == platform::ReadStatus::Missing) return r;
  if (status == platform::ReadStatus::Failed || status == platform::ReadStatus::NotRegular) {
    // Nothing says its contents are damaged: it may read again once its
    // permissions or the disk are mended, so it is not moved.
    r.status = ContactsFileStatus::Unreadable;
    platform::logLine("Favourites file %s cannot be read; left as it is", path.c_str());
    return r;
  }
  std::string why;
  bool decoded = false;
  // Only an Ok read is decoded; a TooLarge read goes straight on to being moved aside.
  if (status == platform::ReadStatus::Ok) {
    try {
      // The Decoder's byte budget bounds what it builds, but an allocation can still fail below
      // that budget.
      decoded = unarchiveContacts(bytes.data(), bytes.size(), r.contacts, &why);
    } catch (const std::bad_alloc&) {
      // A file this machine cannot hold in memory is damaged for it, too.
      r.contacts.clear();
      why = "too large to decode";
    }
  }
  if (decoded) {
    r.status = ContactsFileStatus::Ok;
    return r;
  }
  // Set after the decode step, so the reason logged for an oversized file is "too large".
  if (status == platform::ReadStatus::TooLarge) why = "too large";
  // An empty name means the rename failed; the file then stays where it is, and LeftInPlace tells
  // callers never to write over it.
  r.movedAside = platform::moveAside(path, "damaged");
  if (r.movedAside.empty()) {
    r.status = ContactsFileStatus::LeftInPlace;
    platform::logLine("Favourites file %s is damaged (%s) and could not be moved aside",
                      path.c_str(), why.c_str());
  } else {
    r.status = ContactsFileStatus::MovedAside;
    platform::logLine("Favourites file was damaged (%s); kept as %s", why.c_str(),
                      r.movedAside.c_str());
  }
  return r;
}

bool writeContactsFile(const std::string& path, const std::vector<ContactModel>& contacts) {
  const std::vector<uint8_t> bytes = archiveContacts(contacts);
  // This is the limit the reader applies, so a file that is written can never be refused by
  // readContactsFile as too large.
  if (bytes.size() > kMaxContactsFileBytes) {
    platform::logLine("Favourites of %zu bytes not written: more than the %zu a favourites file "
                      "may hold",
                      bytes.size(), kMaxContactsFileBytes);
    return false;
  }
  return platform::writeFileAtomically(path, bytes.data(), bytes.size());
}
