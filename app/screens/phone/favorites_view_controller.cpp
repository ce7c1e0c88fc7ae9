/*
 * Runs the favourites shelf: a grid of books, one per saved contact, under a navigation bar that
 * switches between normal and edit mode. myContacts, _bookArray and _bookStatus are kept
 * index-aligned: they are loaded, appended to, moved and erased together. After a removal, move or
 * addition, writeContactsList writes the list back to the favourites file, unless the read left
 * the file locked. In normal mode, tapping a book calls its number; in edit mode, taps mark
 * indices for the trash button to remove. The Add button shows a people picker modally, and the
 * picked number becomes a new book at the end of the shelf.
 */
#include "app/screens/phone/favorites_view_controller.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QtMath>
#include <algorithm>
#include <exception>

#include "app/screens/phone/book_shelf_cell_view.h"
#include "app/screens/phone/contact_archive.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/screen_layout.h"
#include "app/screens/phone/my_book_view.h"
#include "platform/ui/navigation_bar.h"
#include "app/screens/phone/phone_call.h"
#include "platform/address_book.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/orientation_source.h"
#include "platform/settings_store.h"

namespace {

// Reuse identifier for book views; the shelf hands back dequeued views under it.
const char* const kBookReuse = "bookView";
// Reuse identifier for shelf row views.
const char* const kRowReuse = "cell";
const char* const kUnreadableFavoritesText =
    "The favorites file cannot be read. It is kept as it is, and changes here are not saved.";
// The grid's frame in the 568 x 320 design; it grows with the view.
const QRect kShelfFrame(0, 44, 568, 226);
const QSize kDesign(568, 320);

// The picker's folder comes from the "ContactsFolder" setting; an unset or empty value falls back
// to the platform default.
std::string contactsFolder(const CompanionServices& s) {
  const std::optional<std::string> folder = s.settings().stringForKey("ContactsFolder");
  return folder && !folder->empty() ? *folder : platform::defaultContactsFolder();
}

// Deletes a dropped screen once its dismissal has taken its view away.
class DeleteWhenHidden : public QObject {
 public:
  explicit DeleteWhenHidden(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Returns false, so the hide event still reaches the widget; deleteLater defers the deletion
    // to the event loop rather than deleting the widget inside its own event handling.
    if (e->type() == QEvent::Hide) watched->deleteLater();
    return false;
  }
};

}  // namespace

FavoritesViewController::FavoritesViewController(CompanionServices services,
                                                 const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent),
      mServices(std::move(services)),
      mModal(this, ModalVariant::Slide) {
  setObjectName("FavoritesViewController");
  // Every dismissal of the picker, animated or not, ends the picking.
  mModal.onEveryDismissal = [this] { bOnContactsPicker = false; };
}

FavoritesViewController::~FavoritesViewController() {
  // The listener captures this, so it is removed before the controller goes.
  if (mServices.orientation && mOrientationListener)
    mServices.orientation->removeListener(mOrientationListener);
}

std::string FavoritesViewController::favoritesPath() {
  return platform::joinPath(platform::documentsFolder(), kFavoritesFile);
}

void FavoritesViewController::viewDidLoad() {
  loadLayout(this, "FavoritesViewController", {});
  navigationBar = outlet<NavigationBar>(this, "navigationBar");
  contactsPicker = nullptr;
  bOnContactsPicker = false;
  myContacts.clear();
  initBarButtons();
  switchToNormalMode();
  initBooks();
  _bookShelfView = new BookShelfView(this);
  _bookShelfView->setObjectName("bookShelfView");
  _bookShelfView->setGeometry(kShelfFrame);
  _bookShelfView->setDataSource(this);
  if (mServices.orientation && !mOrientationListener)  // once, even when the view is built again
    mOrientationListener =
        mServices.orientation->addListener([this](platform::DeviceOrientation) { orientationChanged(); });
  _bookShelfView->show();
}

void FavoritesViewController::viewDidUnload() {
  // The shelf, the bar and the picker are subviews: they go with the view.
  _bookShelfView = nullptr;
  contactsPicker = nullptr;
  bOnContactsPicker = false;
}

void FavoritesViewController::resizeEvent(QResizeEvent* e) {
  ScreenController::resizeEvent(e);
  // The shelf keeps its design origin and grows by how much the view exceeds 568 x 320; for
  // example, a 667 x 375 view gives a 667 x 281 frame at y 44.
  if (_bookShelfView)
    _bookShelfView->setGeometry(kShelfFrame.adjusted(0, 0, width() - kDesign.width(),
                                                     height() - kDesign.height()));
}

void FavoritesViewController::initBarButtons() {
  // Each button is parented to the navigation bar and connected once here; the two modes later
  // only choose which of them the bar shows.
  auto make = [this](const QString& title, const QString& picture, void (FavoritesViewController::*action)()) {
    QPushButton* b = NavigationBar::makeButton(title, picture, navigationBar);
    connect(b, &QPushButton::clicked, this, action);
    return b;
  };
  _doneBarButton = make("Done", QString(), &FavoritesViewController::doneButtonClicked);
  _editBarButton = make("Edit", QString(), &FavoritesViewController::editButtonClicked);
  _cancleBarButton = make("Cancel", QString(), &FavoritesViewController::cancleButtonClicked);
  _trashBarButton = make(QString(), "bar_trash.png", &FavoritesViewController::trashButtonClicked);
  _addBarButton = make("+", QString(), &FavoritesViewController::addButtonClicked);
  _trashBarButton->setObjectName("Trash");
  _addBarButton->setObjectName("Add");
}

void FavoritesViewController::switchToNormalMode() {
  _editMode = false;
  navigationBar->setItem("Favorites", {_doneBarButton}, {_editBarButton, _addBarButton});
}

void FavoritesViewController::switchToEditMode() {
  _editMode = true;
  // Edit mode starts with no marks: the removal set, every status and every visible book's
  // selection are cleared together.
  _booksIndexsToBeRemoved.clear();
  navigationBar->setItem("Favorites", {_cancleBarButton}, {_trashBarButton});
  std::fill(_bookStatus.begin(), _bookStatus.end(), 0);
  if (_bookShelfView)
    for (QWidget* v : _bookShelfView->visibleBookViews())
      if (auto* book = qobject_cast<MyBookView*>(v)) book->setSelected(false);
}

void FavoritesViewController::initBooks() {
  readContactsList();
  // One book entry of 1 and one status of 0 (unmarked) per contact, so all three vectors share the
  // same length and indices.
  _bookArray.assign(myContacts.size(), 1);
  _bookStatus.assign(myContacts.size(), 0);
  _booksIndexsToBeRemoved.clear();
}

void FavoritesViewController::readContactsList() {
  ContactsFileRead r;
  try {
    r = readContactsFile(favoritesPath());
  } catch (const std::exception& e) {
    // The reader bounds what it decodes; should it still fail, the screen
    // opens empty and the file is kept rather than written over.
    platform::logLine("Failed reading contacts: %s", e.what());
    r.status = ContactsFileStatus::LeftInPlace;
  }
  // A file left in place, or one that was unreadable, must not be overwritten, so
  // writeContactsList writes nothing while this is set.
  mFileLocked = r.status == ContactsFileStatus::LeftInPlace ||
                r.status == ContactsFileStatus::Unreadable;
  if (r.status == ContactsFileStatus::Unreadable)
    AlertView::showOver(this, "Favorites", kUnreadableFavoritesText, "Close");
  // A missing file leaves myContacts empty and logs nothing.
  if (r.status == ContactsFileStatus::Missing) return;
  myContacts = r.contacts;
  // Also logged when a file was read but held no contacts, or when damaged or locked reads
  // returned none.
  if (myContacts.empty()) platform::logLine("Failed reading contacts");
}

void FavoritesViewController::writeContactsList() {
  // The same line is logged when the file is locked and when the write fails; the list in memory
  // stays changed either way.
  if (mFileLocked || !writeContactsFile(favoritesPath(), myContacts))
    platform::logLine("Failed writing favorites to file");
}

// ---- bar actions ----

void FavoritesViewController::doneButtonClicked() {
  if (delegate) delegate->favoritesViewController(this);
}

void FavoritesViewController::editButtonClicked() { switchToEditMode(); }

void FavoritesViewController::cancleButtonClicked() { switchToNormalMode(); }

void FavoritesViewController::trashButtonClicked() {
  // From the back, so the positions still to remove keep their meaning.
  for (auto it = _booksIndexsToBeRemoved.rbegin(); it != _booksIndexsToBeRemoved.rend(); ++it) {
    const size_t i = static_cast<size_t>(*it);
    // Marks outside the list are skipped.
    if (*it < 0 || i >= myContacts.size()) continue;
    _bookArray.erase(_bookArray.begin() + *it);
    _bookStatus.erase(_bookStatus.begin() + *it);
    myContacts.erase(myContacts.begin() + *it);
  }
  // A copy is handed to the shelf because the set itself is cleared before the call.
  const std::set<int> removed = _booksIndexsToBeRemoved;
  _booksIndexsToBeRemoved.clear();
  _bookShelfView->removeBooks(removed, true);
  writeContactsList();
  switchToNormalMode();
}

void FavoritesViewController::addButtonClicked() {
  // The flag is set before presenting; the modal's dismissal hook set in the constructor clears
  // it.
  bOnContactsPicker = true;
  // The picker is made once and reused, refreshed through reload, until a cancel drops it.
  if (!contactsPicker) {
    contactsPicker = new PeoplePicker(contactsFolder(mServices), screen(), this);
    contactsPicker->setObjectName("contactsPicker");
    contactsPicker->hide();
    contactsPicker->setDelegate(this);
  } else {
    contactsPicker->reload();
  }
  presentTransparentModalViewController(contactsPicker, true, 1.0);
  contactsPicker->activateSearch();
}

void FavoritesViewController::bookViewClicked(MyBookView* book) {
  const int i = book->index();
  if (i < 0 || i >= static_cast<int>(myContacts.size())) return;
  // In edit mode a tap only mirrors the book's selected state into _bookStatus and the removal
  // set; no call is placed.
  if (_editMode) {
    _bookStatus[static_cast<size_t>(i)] = book->selected() ? 1 : 0;
    if (book->selected())
      _booksIndexsToBeRemoved.insert(i);
    else
      _booksIndexsToBeRemoved.erase(i);
    return;
  }
  book->setSelected(false);
  const ContactModel& contact = myContacts[static_cast<size_t>(i)];
  // A call that could not be placed leaves the shelf open with its alert.
  if (!placeCall(mServices, contact.phoneNumber.value_or(""), this)) return;
  // The delegate is told only after a call was placed.
  if (delegate) delegate->favoritesViewController(this);
}

void FavoritesViewController::orientationChanged() {
  if (_bookShelfView) _bookShelfView->reloadData();
}

// ---- presentation ----

void FavoritesViewController::presentTransparentModalViewController(ScreenController* child,
                                                                    bool animated, double alpha) {
  mModal.present(child, animated, alpha);
}

void FavoritesViewController::dismissTransparentModalViewControllerAnimated(ScreenController* child,
                                                                           bool animated) {
  mModal.dismiss(child, animated);
}

// ---- the grid ----

int FavoritesViewController::numberOfBooks(BookShelfView*) {
  return static_cast<int>(_bookArray.size());
}

QWidget* FavoritesViewController::bookViewAtIndex(BookShelfView* shelf, int index) {
  // A reused book keeps its one click connection, so only new books are connected; the handler
  // reads book->index() at click time, so a book reused at another position still resolves
  // correctly.
  auto* book = qobject_cast<MyBookView*>(shelf->dequeueReusableBookView(kBookReuse));
  if (!book) {
    book = new MyBookView(kBookReuse);
    book->setProperty("reuseIdentifier", kBookReuse);
    connect(book, &QPushButton::clicked, this, [this, book] { bookViewClicked(book); });
  }
  const size_t i = static_cast<size_t>(index);
  book->setIndex(index);
  // Selection is restored from _bookStatus, so edit marks survive scrolling and view reuse.
  book->setSelected(i < _bookStatus.size() && _bookStatus[i] == 1);
  ContactModel& c = myContacts[i];
  book->setText(QString::fromStdString(bookTitle(c)));
  QPixmap picture;
  if (c.imgData) {
    // The picture is requested in device pixels: a 100 x 150 book at ratio 2 asks for 200 x 300.
    const qreal scale = shelf->devicePixelRatioF();
    picture = MyBookView::contactPicture(
        c, QSize(qCeil(bookWidth(shelf) * scale), qCeil(bookHeight(shelf) * scale)));
  }
  // A contact with no picture, or one whose picture gives a null pixmap, shows the resource
  // "2.png" instead.
  book->setPicture(picture.isNull() ? resourcePicture("2.png") : picture);
  return book;
}

QWidget* FavoritesViewController::rowViewForRow(BookShelfView* shelf, int) {
  if (QWidget* row = shelf->dequeueReusableRowView(kRowReuse)) return row;
  auto* row = new BookShelfCellView(kRowReuse, screen());
  row->setProperty("reuseIdentifier", kRowReuse);
  return row;
}

void FavoritesViewController::moveBook(BookShelfView* shelf, int from, int to) {
  const int n = static_cast<int>(myContacts.size());
  // Out-of-range sources, negative targets and moves onto the same index change nothing; a target
  // at or past the end appends.
  if (from < 0 || from >= n || to < 0 || from == to) return;
  // The marks follow their books.
  std::set<int> marks;
  // Marks shift with the books: moving 1 to 3 turns marks {1, 2} into {3, 1}, since the moved mark
  // goes to 3 and those in between slide down by one.
  for (int m : _booksIndexsToBeRemoved) {
    if (m == from)
      marks.insert(to);
    else if (from < to && m > from && m <= to)
      marks.insert(m - 1);
    else if (to < from && m >= to && m < from)
      marks.insert(m + 1);
    else
      marks.insert(m);
  }
  _booksIndexsToBeRemoved = marks;
  // One generic move applied to all three parallel vectors, keeping them aligned.
  auto move = [from, to](auto& list) {
    auto item = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    if (to >= static_cast<int>(list.size()))
      list.push_back(std::move(item));
    else
      list.insert(list.begin() + to, std::move(item));
  };
  move(_bookArray);
  move(_bookStatus);
  move(myContacts);
  // Visible books are renumbered in the order visibleBookViews returns them, so a click reads the
  // new index.
  const std::vector<QWidget*> books = shelf->visibleBookViews();
  for (size_t i = 0; i < books.size(); ++i)
    if (auto* book = qobject_cast<MyBookView*>(books[i])) book->setIndex(static_cast<int>(i));
  writeContactsList();
}

// ---- the people picker ----

bool FavoritesViewController::peoplePickerShouldContinueAfterSelectingPerson(
    PeoplePicker*, const platform::Person&) {
  return true;
}

bool FavoritesViewController::peoplePickerShouldContinueAfterSelectingPerson(
    PeoplePicker* picker, const platform::Person& person, int identifier) {
  // The picked entry is found by its identifier among the person's phones; if none matches,
  // nothing is added.
  auto phone = std::find_if(person.phones.begin(), person.phones.end(),
                            [identifier](const platform::PhoneEntry& e) { return e.identifier == identifier; });
  if (phone == person.phones.end()) {
    platform::logLine("Picked number not found; nothing added");
    return false;
  }
  ContactModel c;
  c.firstName = person.firstName;
  c.lastName = person.lastName;
  c.phoneNumber = phone->value;
  // An empty photo leaves imgData absent, so the book shows the default picture.
  if (!person.photo.empty()) c.imgData = person.photo;
  dismissTransparentModalViewControllerAnimated(picker, true);
  _bookArray.push_back(1);
  _bookStatus.push_back(0);
  myContacts.push_back(std::move(c));
  // The shelf is told of the new last index only after all three vectors have grown.
  _bookShelfView->insertBooks({static_cast<int>(myContacts.size()) - 1}, true);
  writeContactsList();
  // Returns false after handling the pick here: the contact is added and the picker dismissed.
  return false;
}

void FavoritesViewController::peoplePickerDidCancel(PeoplePicker* picker) {
  dismissTransparentModalViewControllerAnimated(picker, true);
  // Dropped: the next Add makes a new picker; this one goes once it is
  // out of sight.
  if (picker == contactsPicker) contactsPicker = nullptr;
  // The watcher is parented to the picker, so it is deleted along with the picker once the picker
  // is hidden.
  new DeleteWhenHidden(picker);
}
