// The favourites shelf: adding from the address book, the file after every
// change, marking and throwing away books, dragging, calling, and a damaged
// favourites file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QtMath>
#include <iterator>
#include <memory>

#include "platform/ui/alert_view.h"
#include "app/screens/phone/contact_archive.h"
#include "app/screens/phone/favorites_view_controller.h"
#include "app/screens/phone/my_book_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "tests/app/screens/phone/shared_contact_archive.h"
#include "tests/app/screens/phone_test_support.h"
#include "tests/platform/media/picture_bombs.h"
#include "tests/platform/ui/manual_animation_clock.h"

namespace {

class Closes : public FavoritesViewControllerDelegate {
 public:
  void favoritesViewController(FavoritesViewController* f) override { closed.push_back(f); }
  std::vector<FavoritesViewController*> closed;
};

// A small face for the address book's picture.
std::string facePictureBase64() {
  QImage face(80, 80, QImage::Format_RGB32);
  face.fill(QColor(240, 200, 150));
  QPainter p(&face);
  p.setBrush(QColor(60, 40, 30));
  p.drawEllipse(QPointF(28, 32), 6, 6);
  p.drawEllipse(QPointF(52, 32), 6, 6);
  p.drawArc(QRect(22, 40, 36, 24), 200 * 16, 140 * 16);
  p.end();
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  face.save(&b, "PNG");
  return png.toBase64().toStdString();
}

class Favourites : public PhoneScreenTest {
 protected:
  void SetUp() override {
    PhoneScreenTest::SetUp();
    ASSERT_TRUE(platform::makeFolders(dir.file("contacts")));
    dir.writeText("contacts/people.vcf",
                  "BEGIN:VCARD\nVERSION:3.0\nN:Levi;Dana;;;\nFN:Dana Levi\n"
                  "TEL;TYPE=CELL:+972 (54) 123-4567\nTEL;TYPE=WORK:03-5551234\nEND:VCARD\n"
                  "BEGIN:VCARD\nVERSION:3.0\nN:;Omer;;;\nFN:Omer\nTEL:050-1112222\n"
                  "PHOTO;ENCODING=b;TYPE=PNG:" + facePictureBase64() + "\nEND:VCARD\n"
                  "BEGIN:VCARD\nVERSION:3.0\nN:Cohen;;;;\nFN:Cohen\nTEL:*31#0541234567\nEND:VCARD\n"
                  "BEGIN:VCARD\nVERSION:3.0\nFN:Flowers\nTEL:1-800-FLOWERS\nEND:VCARD\n");
    defaults.setString("ContactsFolder", dir.file("contacts"));
  }
  std::unique_ptr<FavoritesViewController> open() {
    auto f = std::make_unique<FavoritesViewController>(services(), VirtualScreen::tall());
    f->resize(568, 320);
    f->setDelegate(&closes);
    f->loadViewIfNeeded();
    f->show();
    QCoreApplication::processEvents();
    return f;
  }
  static void tapRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    ASSERT_TRUE(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  // Add, the person found by name, the number on the row given.
  void add(FavoritesViewController* f, const std::string& name, int numberRow) {
    f->_addBarButton->click();
    ASSERT_TRUE(f->contactsPicker);
    clock.advance(700);
    PeoplePicker* picker = f->contactsPicker;
    const auto shown = picker->shownPeople();
    int row = -1;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]->displayName == name) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << name;
    tapRow(picker->peopleList(), row);
    ASSERT_TRUE(picker->chosenPerson());
    tapRow(picker->numberList(), numberRow);
    clock.advance(700);
  }
  MyBookView* book(FavoritesViewController* f, int i) {
    return qobject_cast<MyBookView*>(f->_bookShelfView->bookViewAtIndex(i));
  }
  std::vector<std::string> titles(FavoritesViewController* f) {
    std::vector<std::string> out;
    for (QWidget* w : f->_bookShelfView->visibleBookViews())
      out.push_back(qobject_cast<MyBookView*>(w)->text().toStdString());
    return out;
  }
  std::vector<ContactModel> stored() { return readContactsFile(dir.file("favorites.plist")).contacts; }
  void store(std::initializer_list<const char*> names) {
    std::vector<ContactModel> list;
    for (const char* n : names) {
      ContactModel c;
      c.firstName = n;
      c.phoneNumber = std::string("0") + n;
      list.push_back(c);
    }
    ASSERT_TRUE(writeContactsFile(dir.file("favorites.plist"), list));
  }

  ManualAnimationClock clock;
  Closes closes;
};

TEST_F(Favourites, TheFirstFavouriteIsBookZeroAndTheFileHoldsIt) {
  auto f = open();
  EXPECT_TRUE(f->myContacts.empty());
  EXPECT_FALSE(platform::fileExists(dir.file("favorites.plist")));
  EXPECT_TRUE(logged.empty());  // no file is no failure
  add(f.get(), "Dana Levi", 0);
  EXPECT_FALSE(f->bOnContactsPicker);
  EXPECT_FALSE(isShownOver(f->contactsPicker, f.get()));
  EXPECT_EQ(titles(f.get()), std::vector<std::string>{"Dana Levi"});
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0], f->myContacts[0]);
  EXPECT_EQ(stored()[0].phoneNumber, "+972 (54) 123-4567");  // as the address book holds it
  EXPECT_EQ(stored()[0].lastName, "Levi");
  EXPECT_FALSE(stored()[0].imgData);
}

TEST_F(Favourites, AddedBooksGoLastAndKeepTheirOrder) {
  auto f = open();
  add(f.get(), "Omer", 0);
  add(f.get(), "Dana Levi", 1);
  add(f.get(), "Cohen", 0);
  add(f.get(), "Omer", 0);  // already a favourite: a second book
  const std::vector<std::string> order = {"Omer", "Dana Levi", "Cohen", "Omer"};
  EXPECT_EQ(titles(f.get()), order);
  EXPECT_EQ(f->myContacts[1].phoneNumber, "03-5551234");
  EXPECT_TRUE(f->myContacts[0].imgData);  // the address book's picture
  keepPicture(f.get(), "favourites-shelf");
  f.reset();
  EXPECT_EQ(titles(open().get()), order);
}

TEST_F(Favourites, ThePickerSearchesAndIsKeptAfterAPickDroppedAfterACancel) {
  auto f = open();
  f->_addBarButton->click();
  clock.advance(700);
  PeoplePicker* picker = f->contactsPicker;
  EXPECT_TRUE(f->bOnContactsPicker);
  EXPECT_EQ(picker->shownPeople().size(), 4u);
  EXPECT_FALSE(picker->emptyHint()->isVisible());
  QTest::keyClicks(picker->searchField(), "LEV");
  ASSERT_EQ(picker->shownPeople().size(), 1u);
  EXPECT_EQ(picker->shownPeople()[0]->displayName, "Dana Levi");
  picker->searchField()->clear();
  QTest::keyClicks(picker->searchField(), "1112");  // by number too
  ASSERT_EQ(picker->shownPeople().size(), 1u);
  EXPECT_EQ(picker->shownPeople()[0]->displayName, "Omer");
  keepPicture(f.get(), "favourites-picker");
  tapRow(picker->peopleList(), 0);
  tapRow(picker->numberList(), 0);
  clock.advance(700);
  f->_addBarButton->click();
  EXPECT_EQ(f->contactsPicker, picker);  // reused
  EXPECT_EQ(picker->shownPeople().size(), 4u);  // afresh
  clock.advance(700);

  QPointer<PeoplePicker> cancelled = picker;
  picker->findChild<QPushButton*>("Cancel")->click();
  EXPECT_FALSE(f->bOnContactsPicker);
  EXPECT_FALSE(f->contactsPicker);
  clock.advance(700);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cancelled);  // gone once out of sight
  f->_addBarButton->click();
  EXPECT_TRUE(f->contactsPicker);  // a new one
  EXPECT_EQ(f->myContacts.size(), 1u);
}

// An address book with no one in it (an empty folder, or none at all) is
// no bare empty list: the picker says where it reads the book from and how
// to fill it; a book with people in it shows them alone.
TEST_F(Favourites, AnEmptyAddressBookSaysWhereItIsReadFromAndHowToFillIt) {
  for (const char* folder : {"empty", "missing"}) {
    SCOPED_TRACE(folder);
    if (std::string(folder) == "empty") {
      ASSERT_TRUE(platform::makeFolders(dir.file(folder)));
    }
    defaults.setString("ContactsFolder", dir.file(folder));
    auto f = open();
    QTest::mouseClick(f->_addBarButton, Qt::LeftButton);
    clock.advance(700);
    PeoplePicker* picker = f->contactsPicker;
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->shownPeople().empty());
    ASSERT_TRUE(picker->emptyHint());
    EXPECT_TRUE(picker->emptyHint()->isVisible());
    const std::string hint = picker->emptyHint()->text().toStdString();
    EXPECT_NE(hint.find("No contacts in " + dir.file(folder)), std::string::npos) << hint;
    EXPECT_NE(hint.find(".vcf"), std::string::npos) << hint;
    EXPECT_NE(hint.find("\"ContactsFolder\""), std::string::npos) << hint;
    if (std::string(folder) == "empty") keepPicture(f.get(), "favourites-picker-empty-book");
    // A card put there is read the next time the picker opens.
    ASSERT_TRUE(platform::makeFolders(dir.file(folder)));
    dir.writeText(std::string(folder) + "/one.vcf",
                  "BEGIN:VCARD\nVERSION:3.0\nFN:Noa\nTEL:050-3334444\nEND:VCARD\n");
    QTest::mouseClick(picker->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    clock.advance(700);
    QTest::mouseClick(f->_addBarButton, Qt::LeftButton);
    clock.advance(700);
    ASSERT_TRUE(f->contactsPicker);
    EXPECT_EQ(f->contactsPicker->shownPeople().size(), 1u);
    EXPECT_FALSE(f->contactsPicker->emptyHint()->isVisible());
  }
}

TEST_F(Favourites, ANumberNotFoundIsIgnored) {
  auto f = open();
  f->_addBarButton->click();
  clock.advance(700);
  PeoplePicker* picker = f->contactsPicker;
  const platform::Person dana = *picker->shownPeople()[0];
  EXPECT_FALSE(f->peoplePickerShouldContinueAfterSelectingPerson(picker, dana, 99));
  EXPECT_FALSE(f->peoplePickerShouldContinueAfterSelectingPerson(picker, dana, -1));
  EXPECT_TRUE(f->myContacts.empty());
  EXPECT_TRUE(f->_bookArray.empty());
  EXPECT_TRUE(f->bOnContactsPicker);  // still picking
  EXPECT_FALSE(platform::fileExists(dir.file("favorites.plist")));
}

TEST_F(Favourites, TitlesWithoutAFirstName) {
  auto f = open();
  add(f.get(), "Cohen", 0);
  add(f.get(), "Flowers", 0);  // no name parts at all
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"Cohen", "1-800-FLOWERS"}));
}

TEST_F(Favourites, MarksSurviveCancelAndAreClearedByTheNextEdit) {
  store({"A", "B", "C", "D"});
  auto f = open();
  f->_editBarButton->click();
  EXPECT_TRUE(f->_editMode);
  EXPECT_EQ(f->navigationBar->rightButtons(), QList<QPushButton*>{f->_trashBarButton});
  book(f.get(), 1)->click();
  book(f.get(), 3)->click();
  EXPECT_EQ(f->_booksIndexsToBeRemoved, (std::set<int>{1, 3}));
  EXPECT_EQ(f->_bookStatus, (std::vector<int>{0, 1, 0, 1}));
  keepPicture(f.get(), "favourites-edit");
  f->_cancleBarButton->click();
  EXPECT_FALSE(f->_editMode);
  EXPECT_TRUE(book(f.get(), 1)->checkedImageView()->isVisible());
  EXPECT_EQ(f->_booksIndexsToBeRemoved, (std::set<int>{1, 3}));
  f->_editBarButton->click();
  EXPECT_TRUE(f->_booksIndexsToBeRemoved.empty());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(book(f.get(), i)->selected()) << i;
  EXPECT_EQ(f->_bookStatus, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Favourites, MarkedBooksFollowADragAndOnlyTheyAreThrownAway) {
  store({"A", "B", "C", "D"});
  auto f = open();
  f->_editBarButton->click();
  book(f.get(), 1)->click();
  book(f.get(), 3)->click();
  // A long press picks book 3 up; dragging it onto place 0 moves it there.
  MyBookView* d = book(f.get(), 3);
  QTest::mousePress(d, Qt::LeftButton, {}, d->rect().center());
  QTest::qWait(BookShelfView::kLongPressMs + 150);
  const QPoint target = f->_bookShelfView->bookFrame(0).center();
  QTest::mouseMove(d, d->mapFrom(f->_bookShelfView->content(), target));
  QTest::mouseRelease(d, Qt::LeftButton, {}, d->mapFrom(f->_bookShelfView->content(), target));
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"D", "A", "B", "C"}));
  EXPECT_EQ(f->_booksIndexsToBeRemoved, (std::set<int>{0, 2}));
  EXPECT_EQ(f->_bookStatus, (std::vector<int>{1, 0, 1, 0}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(book(f.get(), i)->index(), i);
  ASSERT_EQ(stored().size(), 4u);
  EXPECT_EQ(stored()[0].firstName, "D");  // the move is stored as it is shown
  EXPECT_TRUE(d->selected());  // the drop was no tap

  f->_trashBarButton->click();
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"A", "C"}));
  EXPECT_FALSE(f->_editMode);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[0].firstName, "A");
  EXPECT_EQ(stored()[1].firstName, "C");
  EXPECT_EQ(f->_bookArray.size(), 2u);
  EXPECT_EQ(f->_bookStatus.size(), 2u);
}

TEST_F(Favourites, TrashWithNothingMarkedRewritesTheSameList) {
  store({"A", "B"});
  const std::string before = fileText(dir.file("favorites.plist"));
  auto f = open();
  f->_editBarButton->click();
  ::unlink(dir.file("favorites.plist").c_str());
  f->_trashBarButton->click();
  EXPECT_FALSE(f->_editMode);
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(fileText(dir.file("favorites.plist")), before);
}

TEST_F(Favourites, TappingABookCallsItsCleanedNumberAndCloses) {
  auto f = open();
  add(f.get(), "Dana Levi", 0);
  add(f.get(), "Cohen", 0);
  book(f.get(), 0)->click();
  EXPECT_EQ(opener.opened, std::vector<std::string>{"tel://+972541234567"});
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].seconds, 10.0);
  EXPECT_EQ(closes.closed, std::vector<FavoritesViewController*>{f.get()});
  EXPECT_FALSE(book(f.get(), 0)->selected());
  book(f.get(), 1)->click();
  EXPECT_EQ(opener.opened.back(), "tel://*31%230541234567");
}

TEST_F(Favourites, ACallThatFailsKeepsTheShelfOpenWithAnAlert) {
  auto f = open();
  add(f.get(), "Omer", 0);
  opener.answer = false;
  opener.why = "no program on this desktop takes tel: links";
  book(f.get(), 0)->click();
  EXPECT_TRUE(closes.closed.empty());
  EXPECT_TRUE(reminders.empty());
  AlertView* alert = f->findChild<AlertView*>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "The call could not be placed: no program on this desktop takes tel: links");
}

TEST_F(Favourites, NumbersFromTheAddressBookDialWhatTheyMean) {
  // What address books hold besides plain numbers: a number in
  // international form with its trunk prefix, tel URIs with a domain and a
  // global context, a number beside a label that the library does not find
  // valid, a SIP address and two numbers in one field (on two lines, a
  // vCard's escaped newline, and with a "/"). Each reaches the call as the
  // one number it means, or not at all.
  dir.writeText("contacts/forms.vcf",
                "BEGIN:VCARD\nVERSION:3.0\nFN:London Office\nTEL:+44 (0)20 7946 0018\nEND:VCARD\n"
                "BEGIN:VCARD\nVERSION:3.0\nFN:Desk Uri\nTEL:tel:555-0101;phone-context=example.com\n"
                "END:VCARD\n"
                "BEGIN:VCARD\nVERSION:4.0\nFN:City Uri\nTEL;VALUE=uri:tel:555-0101;phone-context=+1-212\n"
                "END:VCARD\n"
                "BEGIN:VCARD\nVERSION:3.0\nFN:Home Line\nTEL:555-0101 (home)\nEND:VCARD\n"
                "BEGIN:VCARD\nVERSION:3.0\nFN:Desk Sip\nTEL:sip:555-0101@example.com\nEND:VCARD\n"
                "BEGIN:VCARD\nVERSION:3.0\nFN:Two Lines\nTEL:555-0101\\n555-0102\nEND:VCARD\n"
                "BEGIN:VCARD\nVERSION:3.0\nFN:Two Desks\nTEL:555-0101 / 555-0102\nEND:VCARD\n");
  auto f = open();
  for (const char* name : {"London Office", "Desk Uri", "City Uri", "Home Line", "Desk Sip", "Two Lines",
                           "Two Desks"})
    add(f.get(), name, 0);
  ASSERT_EQ(f->myContacts.size(), 7u);
  for (int i = 0; i < 3; ++i) book(f.get(), i)->click();
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"tel://+442079460018", "tel://5550101", "tel://+12125550101"}));
  ASSERT_EQ(reminders.size(), 3u);

  // The others are not dialled: the shelf stays open and says why.
  const struct {
    int book;
    const char* message;
  } refused[] = {
      {3, "\"555-0101 (home)\" holds words beside a number that is not known to be valid: dial it from the keypad"},
      {4, "\"sip:555-0101@example.com\" is a sip: address, not a phone number"},
      {5, "\"555-0101 555-0102\" holds two numbers"},
      {6, "\"555-0101 / 555-0102\" holds two numbers"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    closes.closed.clear();
    book(f.get(), r.book)->click();
    EXPECT_EQ(opener.opened.size(), 3u);
    EXPECT_EQ(reminders.size(), 3u);
    EXPECT_TRUE(closes.closed.empty());
    const QList<AlertView*> alerts = f->findChildren<AlertView*>();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts.last()->message().toStdString(), r.message);
  }
}

TEST_F(Favourites, TurningTheDeviceReloadsTheShelfOnlyWhileItIsThere) {
  store({"A", "B"});
  auto f = open();
  // The books are made again from the list, so a change to the list that
  // nothing has shown yet appears with the turn.
  f->myContacts[0].firstName = "Turned";
  ASSERT_EQ(titles(f.get()), (std::vector<std::string>{"A", "B"}));
  orientation.turn(platform::DeviceOrientation::Portrait);
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"Turned", "B"}));
  f->dropView();
  orientation.turn(platform::DeviceOrientation::LandscapeHomeRight);
  f->loadViewIfNeeded();
  EXPECT_EQ(titles(f.get()), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Favourites, DoneClosesThePhoneScreen) {
  auto f = open();
  f->_doneBarButton->click();
  EXPECT_EQ(closes.closed.size(), 1u);
}

TEST_F(Favourites, ADamagedFileIsKeptAsideAndTheShelfStartsEmpty) {
  dir.writeText("favorites.plist", "bplist00\x01\x02 damaged");
  auto f = open();
  EXPECT_TRUE(f->myContacts.empty());
  EXPECT_TRUE(loggedLine("Failed reading contacts"));
  std::string aside;
  for (const std::string& n : dir.names())
    if (n.rfind("favorites.plist.damaged-", 0) == 0) aside = n;
  ASSERT_FALSE(aside.empty());
  add(f.get(), "Omer", 0);
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(fileText(dir.file(aside)), "bplist00\x01\x02 damaged");
}

TEST_F(Favourites, AFileThatCannotBeReadIsSaidSoAndNeverWrittenOver) {
  // A FIFO cannot be read as a file by anyone, root included; a save would
  // put a new file in its place.
  const std::string path = dir.file("favorites.plist");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto f = open();
  EXPECT_TRUE(f->myContacts.empty());
  AlertView* alert = f->findChild<AlertView*>();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message().toStdString().rfind("The favorites file cannot be read", 0), 0u);
  add(f.get(), "Omer", 0);
  EXPECT_EQ(f->myContacts.size(), 1u);  // the shelf still takes the change for now
  EXPECT_TRUE(loggedLine("Failed writing favorites to file"));
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  for (const std::string& n : dir.names()) EXPECT_NE(n.rfind("favorites.plist.damaged-", 0), 0u) << n;
}

// A PNG of a single colour compresses to a few kilobytes whatever its
// pixel size.
std::vector<uint8_t> plainPng(int width, int height) {
  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorTable({qRgb(30, 90, 160)});
  image.fill(0);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return std::vector<uint8_t>(png.begin(), png.end());
}

// A GIF screen of a single colour, holding one 1 x 1 image: Qt's reader
// gives it the size of that image, and decodes the whole screen.
std::vector<uint8_t> plainGif(int width, int height) {
  std::vector<uint8_t> gif = picture_bombs::gifClaiming(width, height);
  gif[13] = 30;  // its first colour, the screen's background
  gif[14] = 90;
  gif[15] = 160;
  return gif;
}

TEST_F(Favourites, PicturesAreDecodedAtTheBookSizeAndHugeOnesAreRefused) {
  const struct {
    const char* name;
    std::vector<uint8_t> picture;
    bool shown;  // else the placeholder book
  } cases[] = {{"png-60", plainPng(60, 60), true},
               {"png-1200", plainPng(1200, 1200), true},
               {"gif-3000", plainGif(3000, 3000), true},
               {"gif-5600", plainGif(5600, 5600), false},
               {"png-5600", plainPng(5600, 5600), false}};
  std::vector<ContactModel> list;
  for (const auto& c : cases) {
    ContactModel m;
    m.firstName = c.name;
    m.imgData = c.picture;
    list.push_back(m);
  }
  while (list.size() < 20) list.push_back(list.back());  // twenty books, most of them huge
  ASSERT_TRUE(writeContactsFile(dir.file("favorites.plist"), list));
  auto f = open();
  const QImage placeholder = resourcePicture("2.png").toImage();
  const qreal scale = f->_bookShelfView->devicePixelRatioF();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    MyBookView* b = book(f.get(), static_cast<int>(i));
    ASSERT_TRUE(b);
    const QImage shown = b->picture().toImage();
    ASSERT_FALSE(shown.isNull());
    if (cases[i].shown) {
      // Never kept larger than the book it is drawn on.
      EXPECT_LE(shown.width(), qCeil(100 * scale));
      EXPECT_LE(shown.height(), qCeil(100 * scale));
      EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(30, 90, 160));
    } else {
      EXPECT_EQ(shown, placeholder);
    }
  }
}

// A picture is decoded once for its book and kept with its contact, so
// turning the device (which builds every book afresh) does not decode it
// again. A stored picture whose header announces a huge size is refused
// unread with one line, shows the plain book, and stays in the file with the
// contact's name and number when the list is written again.
TEST_F(Favourites, PicturesAreDecodedOnceAndHugeHeadersAreRefusedButKept) {
  const std::vector<uint8_t> jpegBomb = picture_bombs::jpegClaiming(20000, 20000);
  const struct {
    const char* name;
    std::vector<uint8_t> picture;
    bool shown;
  } cases[] = {{"Pic", picture_bombs::greyPng(16, 200), true},
               {"Jpeg", jpegBomb, false},
               {"Png", picture_bombs::pngClaiming(65500, 65500), false},
               // A real picture, but its icon's directory calls it 256 x 256.
               {"Icon", picture_bombs::iconHolding(plainPng(5000, 5000)), false}};
  std::vector<ContactModel> list;
  for (const auto& c : cases) {
    ContactModel m;
    m.firstName = c.name;
    m.phoneNumber = std::string("050-") + c.name;
    m.imgData = c.picture;
    list.push_back(m);
  }
  ASSERT_TRUE(writeContactsFile(dir.file("favorites.plist"), list));
  auto refusals = [this] {
    int n = 0;
    for (const std::string& l : logged) n += l.rfind("Favourite's picture of ", 0) == 0;
    return n;
  };
  auto f = open();
  const QImage placeholder = resourcePicture("2.png").toImage();
  std::vector<qint64> keys;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].name);
    MyBookView* b = book(f.get(), i);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->picture().toImage() == placeholder, !cases[i].shown);
    keys.push_back(b->picture().cacheKey());
  }
  EXPECT_TRUE(loggedLine("Favourite's picture of 20000x20000 pixels not shown: more than the 16.7 "
                         "million (4096x4096) a contact picture may have"));
  EXPECT_TRUE(loggedLine("Favourite's picture of 5000x5000 pixels not shown: more than the 16.7 "
                         "million (4096x4096) a contact picture may have"));
  EXPECT_EQ(refusals(), 3);

  orientation.turn(platform::DeviceOrientation::Portrait);
  orientation.turn(platform::DeviceOrientation::LandscapeHomeRight);
  ASSERT_TRUE(book(f.get(), 0));
  EXPECT_EQ(book(f.get(), 0)->picture().cacheKey(), keys[0]);  // the same picture, not a new one
  EXPECT_EQ(refusals(), 3);

  add(f.get(), "Omer", 0);
  const std::vector<ContactModel> kept = stored();
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[1].firstName, "Jpeg");
  EXPECT_EQ(kept[1].phoneNumber, "050-Jpeg");
  EXPECT_EQ(kept[1].imgData, jpegBomb);
}

TEST_F(Favourites, AFileThatDecodesTooLargeOpensAnEmptyShelfAndIsMovedAside) {
  const std::vector<uint8_t> bytes = oneContactNamedOften(1u << 20, 200);
  ASSERT_TRUE(platform::writeFileAtomically(dir.file("favorites.plist"), bytes.data(), bytes.size()));
  auto f = open();
  EXPECT_TRUE(f->myContacts.empty());
  EXPECT_TRUE(titles(f.get()).empty());
  bool aside = false;
  for (const std::string& n : dir.names()) aside |= n.rfind("favorites.plist.damaged-", 0) == 0;
  EXPECT_TRUE(aside);
  EXPECT_FALSE(platform::fileExists(dir.file("favorites.plist")));
}

TEST_F(Favourites, AnEmptyListIsReportedAndKept) {
  ASSERT_TRUE(writeContactsFile(dir.file("favorites.plist"), {}));
  auto f = open();
  EXPECT_TRUE(loggedLine("Failed reading contacts"));
  EXPECT_TRUE(platform::fileExists(dir.file("favorites.plist")));
}

}  // namespace
