#ifndef VELMORA_APP_SCREENS_PHONE_PEOPLE_PICKER_H
#define VELMORA_APP_SCREENS_PHONE_PEOPLE_PICKER_H

// The people picker over the address book, restricted to phone numbers: a
// searchable list of people; choosing one shows their numbers, choosing a
// number reports it. What happens next is the delegate's to say.

#include <vector>

#include "platform/ui/screen_controller.h"
#include "platform/address_book.h"

class NavigationBar;
class PeoplePicker;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class PeoplePickerDelegate {
 public:
  virtual ~PeoplePickerDelegate() = default;
  // A person was chosen: true shows their phone numbers.
  virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePicker* picker,
                                                             const platform::Person& person) = 0;
  // One of their numbers was chosen, by its identifier: true would let the
  // picker act on the number itself (it has nothing more to do with it).
  virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePicker* picker,
                                                             const platform::Person& person,
                                                             int identifier) = 0;
  virtual void peoplePickerDidCancel(PeoplePicker* picker) = 0;
};

class PeoplePicker : public ScreenController {
  Q_OBJECT

 public:
  // Reads the address book in `contactsFolder` whenever it is reloaded.
  PeoplePicker(std::string contactsFolder, const VirtualScreen& screen, QWidget* parent = nullptr);

  void setDelegate(PeoplePickerDelegate* d) { mDelegate = d; }
  // Reads the address book again and goes back to the list of people.
  void reload();
  // Puts the keyboard focus in the search field of the list of people.
  void activateSearch();

  const std::vector<platform::Person>& people() const { return mPeople; }
  // The people the list shows now (those matching the search).
  std::vector<const platform::Person*> shownPeople() const;
  // The person whose numbers are shown; none on the list of people.
  const platform::Person* chosenPerson() const;

  // What a person's tap does: choose the person, or one of their numbers.
  void choosePerson(int shownRow);
  void chooseNumber(int row);

  QLineEdit* searchField() const { return mSearch; }
  QListWidget* peopleList() const { return mPeopleList; }
  QListWidget* numberList() const { return mNumberList; }
  // Where the list of people is empty because the address book is: where
  // it is read from and how to fill it.
  QLabel* emptyHint() const { return mEmptyHint; }

 protected:
  void viewDidLoad() override;

 private:
  void showPeople();
  void filter();

  std::string mFolder;
  PeoplePickerDelegate* mDelegate = nullptr;
  std::vector<platform::Person> mPeople;
  std::vector<size_t> mShown;  // indexes into mPeople
  int mChosen = -1;
  NavigationBar* mBar = nullptr;
  QPushButton* mCancel = nullptr;
  QPushButton* mBack = nullptr;
  QLineEdit* mSearch = nullptr;
  QListWidget* mPeopleList = nullptr;
  QListWidget* mNumberList = nullptr;
  QLabel* mEmptyHint = nullptr;
};

#endif
