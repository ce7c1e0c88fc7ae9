#include "app/screens/phone/people_picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/screen_layout.h"
#include "platform/ui/navigation_bar.h"

namespace {

constexpr int kBarHeight = 44;
constexpr int kSearchHeight = 36;

bool matches(const platform::Person& p, const QString& search) {
  if (search.isEmpty()) return true;
  auto has = [&](const std::string& s) {
    return QString::fromStdString(s).contains(search, Qt::CaseInsensitive);
  };
  if (has(p.displayName) || has(p.firstName.value_or("")) || has(p.lastName.value_or("")))
    return true;
  for (const platform::PhoneEntry& e : p.phones)
    if (has(e.value)) return true;
  return false;
}

}  // namespace

PeoplePicker::PeoplePicker(std::string contactsFolder, const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent), mFolder(std::move(contactsFolder)) {
  setObjectName("PeoplePicker");
}

void PeoplePicker::viewDidLoad() {
  addBackgroundView(this, "background: #eef1f5;");
  setStyleSheet(
      "QListWidget { background: white; color: #111; font-size: 16px; border: 0; }"
      "QListWidget::item { padding: 8px; border-bottom: 1px solid #dde2e8; }"
      "QLineEdit { background: white; color: #111; border: 1px solid #b8c2cf;"
      " border-radius: 14px; padding: 3px 10px; font-size: 14px; }");
  const int w = screen().width, h = screen().height;
  mBar = new NavigationBar(this);
  mBar->setStyle(NavigationBar::Style::Default);
  mBar->setGeometry(0, 0, w, kBarHeight);
  mCancel = NavigationBar::makeButton("Cancel", QString(), mBar);
  mBack = NavigationBar::makeButton("All Contacts", QString(), mBar);
  connect(mCancel, &QPushButton::clicked, this, [this] {
    if (mDelegate) mDelegate->peoplePickerDidCancel(this);
  });
  connect(mBack, &QPushButton::clicked, this, &PeoplePicker::showPeople);
  mSearch = new QLineEdit(this);
  mSearch->setObjectName("searchField");
  mSearch->setPlaceholderText("Search");
  mSearch->setClearButtonEnabled(true);
  mSearch->setGeometry(8, kBarHeight + 4, w - 16, kSearchHeight - 8);
  connect(mSearch, &QLineEdit::textChanged, this, &PeoplePicker::filter);
  mPeopleList = new QListWidget(this);
  mPeopleList->setObjectName("peopleList");
  mPeopleList->setGeometry(0, kBarHeight + kSearchHeight, w, h - kBarHeight - kSearchHeight);
  connect(mPeopleList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { choosePerson(mPeopleList->row(item)); });
  mNumberList = new QListWidget(this);
  mNumberList->setObjectName("numberList");
  mNumberList->setGeometry(0, kBarHeight, w, h - kBarHeight);
  connect(mNumberList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { chooseNumber(mNumberList->row(item)); });
  mEmptyHint = new QLabel(this);
  mEmptyHint->setObjectName("emptyAddressBookHint");
  mEmptyHint->setWordWrap(true);
  mEmptyHint->setAlignment(Qt::AlignCenter);
  mEmptyHint->setTextFormat(Qt::PlainText);
  mEmptyHint->setStyleSheet("background: transparent; color: #4a5563; font-size: 15px;");
  mEmptyHint->setGeometry(16, kBarHeight + kSearchHeight + 16, w - 32,
                          h - kBarHeight - kSearchHeight - 32);
  mEmptyHint->hide();
  reload();
}

void PeoplePicker::reload() {
  loadViewIfNeeded();
  mPeople = platform::readAddressBook(mFolder);
  mSearch->clear();
  mEmptyHint->setText(
      QString("No contacts in %1\n\nAdd vCard files (.vcf) to that folder, as address books "
              "export them, or name another folder with \"ContactsFolder\" in the settings.")
          .arg(QString::fromStdString(mFolder)));
  showPeople();
}

void PeoplePicker::activateSearch() {
  loadViewIfNeeded();
  mSearch->setFocus(Qt::OtherFocusReason);
}

void PeoplePicker::showPeople() {
  mChosen = -1;
  mBar->setItem("All Contacts", {}, {mCancel});
  mNumberList->hide();
  mSearch->show();
  mPeopleList->show();
  mEmptyHint->setVisible(mPeople.empty());
  filter();
}

void PeoplePicker::filter() {
  mShown.clear();
  mPeopleList->clear();
  for (size_t i = 0; i < mPeople.size(); ++i)
    if (matches(mPeople[i], mSearch->text())) {
      mShown.push_back(i);
      mPeopleList->addItem(QString::fromStdString(mPeople[i].displayName));
    }
}

std::vector<const platform::Person*> PeoplePicker::shownPeople() const {
  std::vector<const platform::Person*> out;
  for (size_t i : mShown) out.push_back(&mPeople[i]);
  return out;
}

const platform::Person* PeoplePicker::chosenPerson() const {
  return mChosen >= 0 ? &mPeople[static_cast<size_t>(mChosen)] : nullptr;
}

void PeoplePicker::choosePerson(int shownRow) {
  if (shownRow < 0 || shownRow >= static_cast<int>(mShown.size())) return;
  const size_t index = mShown[static_cast<size_t>(shownRow)];
  if (mDelegate && !mDelegate->peoplePickerShouldContinueAfterSelectingPerson(this, mPeople[index]))
    return;
  mChosen = static_cast<int>(index);
  const platform::Person& p = mPeople[index];
  mBar->setItem(QString::fromStdString(p.displayName), {mBack}, {mCancel});
  mNumberList->clear();
  for (const platform::PhoneEntry& e : p.phones)
    mNumberList->addItem(QString::fromStdString(e.label + "   " + e.value));
  mSearch->hide();
  mPeopleList->hide();
  mEmptyHint->hide();
  mNumberList->show();
}

void PeoplePicker::chooseNumber(int row) {
  const platform::Person* p = chosenPerson();
  if (!p || row < 0 || row >= static_cast<int>(p->phones.size())) return;
  if (mDelegate)
    mDelegate->peoplePickerShouldContinueAfterSelectingPerson(this, *p,
                                                             p->phones[static_cast<size_t>(row)].identifier);
}
