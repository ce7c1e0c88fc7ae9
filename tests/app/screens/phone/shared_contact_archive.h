#ifndef VELMORA_TESTS_APP_SCREENS_PHONE_SHARED_CONTACT_ARCHIVE_H
#define VELMORA_TESTS_APP_SCREENS_PHONE_SHARED_CONTACT_ARCHIVE_H

// A favourites file whose list names one contact, holding a picture, many
// times. Each name is a full copy once decoded, so a small file would
// otherwise decode to far more than any favourites list holds.

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bytes of a binary property list.
inline std::vector<uint8_t> binaryPlist(plist_t top) {
  char* bin = nullptr;
  uint32_t n = 0;
  plist_to_bin(top, &bin, &n);
  std::vector<uint8_t> out(bin, bin + n);
  plist_to_bin_free(bin);
  return out;
}

inline std::vector<uint8_t> oneContactNamedOften(size_t pictureBytes, size_t times) {
  auto classDict = [](const char* name) {
    plist_t c = plist_new_dict();
    plist_dict_set_item(c, "$classname", plist_new_string(name));
    return c;
  };
  // Objects: 1 the list, 2 its class, 3 the contact, 4 its class, 5 the picture.
  plist_t list = plist_new_dict();
  plist_t items = plist_new_array();
  for (size_t i = 0; i < times; ++i) plist_array_append_item(items, plist_new_uid(3));
  plist_dict_set_item(list, "NS.objects", items);
  plist_dict_set_item(list, "$class", plist_new_uid(2));
  plist_t contact = plist_new_dict();
  plist_dict_set_item(contact, "imgData", plist_new_uid(5));
  plist_dict_set_item(contact, "$class", plist_new_uid(4));
  const std::string picture(pictureBytes, '\x5a');
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));
  for (plist_t o : {list, classDict("NSMutableArray"), contact, classDict("ContactModel"),
                    plist_new_data(picture.data(), picture.size())})
    plist_array_append_item(objects, o);
  std::unique_ptr<void, void (*)(plist_t)> top(plist_new_dict(), plist_free);
  plist_dict_set_item(top.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_dict_set_item(top.get(), "$version", plist_new_uint(100000));
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "root", plist_new_uid(1));
  plist_dict_set_item(top.get(), "$top", root);
  plist_dict_set_item(top.get(), "$objects", objects);
  return binaryPlist(top.get());
}

#endif
