#ifndef VELMORA_APP_SCREENS_PHONE_FAVORITES_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_PHONE_FAVORITES_VIEW_CONTROLLER_H

// The favourites: the phone screen's first tab. Favourite contacts stand as
// books on a bookshelf, four to a row; tapping one calls it and closes the
// phone screen. Add picks a number from the address book, Edit marks books
// to throw away, a long press drags a book to another place. The list lives
// in "favorites.plist" in the documents folder and is written after every
// change.

#include <set>
#include <string>
#include <vector>

#include "app/screens/phone/book_shelf_view.h"
#include "app/screens/companion_services.h"
#include "app/screens/phone/contact_model.h"
#include "app/screens/phone/people_picker.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/transparent_modal.h"

class FavoritesViewController;
class MyBookView;
class NavigationBar;
class QPushButton;

class FavoritesViewControllerDelegate {
 public:
  virtual ~FavoritesViewControllerDelegate() = default;
  // Done was pressed or a favourite was called: the phone screen closes.
  virtual void favoritesViewController(FavoritesViewController* favourites) = 0;
};

class FavoritesViewController : public ScreenController,
                                public BookShelfViewDataSource,
                                public PeoplePickerDelegate {
  Q_OBJECT

 public:
  FavoritesViewController(CompanionServices services, const VirtualScreen& screen,
                          QWidget* parent = nullptr);
  ~FavoritesViewController() override;

  void setDelegate(FavoritesViewControllerDelegate* d) { delegate = d; }

  // ---- bar actions ----
  void doneButtonClicked();
  void editButtonClicked();
  void cancleButtonClicked();
  void trashButtonClicked();
  void addButtonClicked();
  void bookViewClicked(MyBookView* book);
  void orientationChanged();

  void switchToNormalMode();
  void switchToEditMode();

  // ---- the favourites file ----
  void readContactsList();
  void writeContactsList();
  // The favourites file in the documents folder.
  static constexpr const char* kFavoritesFile = "favorites.plist";
  static std::string favoritesPath();

  // ---- the picker's presentation (the slide variant) ----
  void presentTransparentModalViewController(ScreenController* child, bool animated, double alpha);
  void dismissTransparentModalViewControllerAnimated(ScreenController* child, bool animated);

  // ---- the grid's data source ----
  int numberOfBooks(BookShelfView*) override;
  int numberOfBooksInRow(BookShelfView*) override { return 4; }
  QWidget* bookViewAtIndex(BookShelfView* shelf, int index) override;
  QWidget* rowViewForRow(BookShelfView* shelf, int row) override;
  int rowHeight(BookShelfView*) override { return 139; }
  int rowMargin(BookShelfView*) override { return 20; }
  int bookHeight(BookShelfView*) override { return 100; }
  int bookWidth(BookShelfView*) override { return 100; }
  int bookBottomOffset(BookShelfView*) override { return 123; }
  int rowShadowHeight(BookShelfView*) override { return 55; }
  bool canMoveBooks(BookShelfView*) override { return true; }
  void moveBook(BookShelfView* shelf, int from, int to) override;

  // ---- the people picker's answers ----
  bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePicker* picker,
                                                     const platform::Person& person) override;
  bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePicker* picker,
                                                     const platform::Person& person,
                                                     int identifier) override;
  void peoplePickerDidCancel(PeoplePicker* picker) override;

  // ---- state (declaration order of the screen) ----
  std::vector<ContactModel> myContacts;
  std::vector<int> _bookArray;   // one 1 per book
  std::vector<int> _bookStatus;  // per book: 1 marked for deletion
  std::set<int> _booksIndexsToBeRemoved;
  bool _editMode = false;
  BookShelfView* _bookShelfView = nullptr;
  QPushButton *_doneBarButton = nullptr, *_editBarButton = nullptr, *_cancleBarButton = nullptr,
              *_trashBarButton = nullptr, *_addBarButton = nullptr;
  NavigationBar* navigationBar = nullptr;
  PeoplePicker* contactsPicker = nullptr;
  bool bOnContactsPicker = false;
  FavoritesViewControllerDelegate* delegate = nullptr;

 protected:
  void viewDidLoad() override;
  void viewDidUnload() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void initBarButtons();
  void initBooks();

  CompanionServices mServices;
  TransparentModal mModal;
  int mOrientationListener = 0;
  // A damaged file that could not be moved aside, or one that could not be
  // read, is never written over.
  bool mFileLocked = false;
};

#endif
