#include "tools/track/track.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "tests/platform/temp_folder.h"
#include "tools/text/csv_records.h"
#include "tools/text/text_values.h"

namespace velmora {
namespace {

TEST(SpeedTrack, CsvWithOrWithoutHeader) {
  struct Case {
    const char* text;
    double at, expected;
  };
  const Case cases[] = {
      {"0,10\n2,30\n", 1.0, 20.0},
      {"time,speed\n0,10\n2,30\n", 0.5, 15.0},
      {"# recorded\nframe,time,ego_speed_kmh,distance\n0,0,50,1\n1,4,90,1\n", 3.0, 80.0},
      {"t;speed_kmh\n0;60\n10;60\n", 5.0, 60.0},
      {"0,10\r\n2,30\r\n", 2.0, 30.0},
      {"0,10\n2,30\n", -1.0, 10.0},   // before the track: its first value
      {"0,10\n2,30\n", 99.0, 30.0},   // after: its last
      {"0,10\n2,30\n2,50\n4,50\n", 2.0, 50.0},  // a step at one time
      // Moments since 1970, in seconds or milliseconds (a GPS logger's),
      // count from the first point; a unit in the header says which.
      {"timestamp,speed\n1714557600000,30\n1714557602000,50\n", 1.0, 40.0},
      {"1714557600,30\n1714557602,50\n", 1.0, 40.0},
      {"time;speed\n1714557600,5;30\n1714557602,5;50\n", 1.0, 40.0},
      {"time (ms),speed\n1714557600000,30\n1714557602000,50\n", 1.0, 40.0},
      {"time_ms,speed\n0,30\n2000,50\n", 1.0, 40.0},  // milliseconds from the start
      {"time,speed\n3,30\n5,50\n", 4.0, 40.0},          // seconds from the input's start
      // A unit in brackets, quotes, after an underscore or a space, any case.
      {"time,speed (mph)\n0,30\n2,50\n", 1.0, 40.0 * 1.609344},
      {"time,Speed [MPH]\n0,30\n2,50\n", 1.0, 40.0 * 1.609344},
      {"time,speed_mps\n0,10\n2,20\n", 1.0, 54.0},
      {"time,speed (m/s)\n0,10\n2,20\n", 1.0, 54.0},
      {"time,speed_kn\n0,10\n2,20\n", 1.0, 15.0 * 1.852},
      {"time,speed (knots)\n0,10\n2,20\n", 1.0, 15.0 * 1.852},
      {"time,speed_kt\n0,10\n2,20\n", 1.0, 15.0 * 1.852},
      {"time,GPS Speed km/h\n0,10\n2,20\n", 1.0, 15.0},
      {"time,speed_kph\n0,10\n2,20\n", 1.0, 15.0},
      {"Time (s),Speed (km/h)\n0,10\n2,20\n", 1.0, 15.0},
      // The column named speed, never one that names another speed.
      {"time,vertical_speed,speed\n0,1,50\n2,1,70\n", 1.0, 60.0},
      {"time,speed_accuracy,speed\n0,1,50\n2,1,70\n", 1.0, 60.0},
      {"frame,time,lead_speed_kmh,ego_speed_kmh\n0,0,5,50\n1,2,5,70\n", 1.0, 60.0},
  };
  for (const Case& c : cases) {
    SpeedTrack t;
    std::string error;
    ASSERT_TRUE(t.parseCsv(c.text, error)) << c.text << ": " << error;
    EXPECT_NEAR(t.speedAt(c.at), c.expected, 1e-9) << c.text;
  }
}

TEST(SpeedTrack, MalformedCsvIsRefused) {
  for (const char* text : {"", "# only a comment\n", "time,speed\n", "0,10\nx,20\n",
                           "0,10\n-1,20\n", "0,10\n1\n", "a,b\n0,1\n", "0,nan\n", "0,-5\n",
                           "0,1e400\n",
                           // A decimal comma has a digit on either side, and is one.
                           "0;10,\n", "0;,5\n", "0;1,2,5\n", "0\t10,\n"}) {
    SpeedTrack t;
    std::string error;
    EXPECT_FALSE(t.parseCsv(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Fields as RFC 4180 quotes them, in a text whose first line decides the
// separator; a number is the whole field.
TEST(CsvRecords, QuotedFieldsHoldSeparatorsQuotesAndLineEnds) {
  const struct {
    std::string text;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"a,\"b \"\"c\"\", d\" , \"e\nf\"\n\n# comment\n\"\",x\n",
       {{"a", "b \"c\", d", "e\nf"}, {"", "x"}}},
      {"\"a;b\";c,d\n1;\"2;3\"\n", {{"a;b", "c,d"}, {"1", "2;3"}}},
      {"a\tb,c\n1\t2,5\n", {{"a", "b,c"}, {"1", "2,5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextPieces in(&c.text);
    CsvRecords csv(in);
    std::vector<std::string> fields;
    std::string error;
    for (const auto& want : c.records) {
      ASSERT_TRUE(csv.next(fields, error)) << error;
      EXPECT_EQ(fields, want);
    }
    EXPECT_FALSE(csv.next(fields, error));
    EXPECT_EQ(error, "");
  }
  double v = 0.0;
  EXPECT_TRUE(parseNumber("72.5", v));
  EXPECT_FALSE(parseNumber(std::string("72\0", 3), v));
  EXPECT_FALSE(parseNumber(std::string("\0" "72", 3), v));
}

TEST(SpeedTrack, GpxSpeedsAreMetresPerSecond) {
  const char* gpx =
      "<?xml version=\"1.0\"?>"
      "<gpx xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"><trk><trkseg>"
      "<trkpt lat=\"52.0\" lon=\"13.0\"><time>2024-05-01T10:00:00Z</time><speed>10</speed></trkpt>"
      "<trkpt lat=\"52.001\" lon=\"13.0\"><time>2024-05-01T10:00:04Z</time>"
      "<extensions><gpxtpx:speed>20</gpxtpx:speed></extensions></trkpt>"
      "</trkseg></trk></gpx>";
  SpeedTrack t;
  std::string error;
  ASSERT_TRUE(t.parseGpx(gpx, error)) << error;
  ASSERT_EQ(t.points().size(), 2u);
  EXPECT_NEAR(t.points()[1].time, 4.0, 1e-9);
  EXPECT_NEAR(t.speedAt(0.0), 36.0, 1e-9);
  EXPECT_NEAR(t.speedAt(2.0), 54.0, 1e-9);
}

TEST(SpeedTrack, GpxWithoutSpeedsTakesThemFromPositions) {
  // 0.001 degree of latitude is about 111.2 m; 10 s apart: about 40 km/h.
  const char* gpx =
      "<gpx><trk><trkseg>"
      "<trkpt lat='48.000' lon='2.0'><time>2024-05-01T12:00:00+02:00</time></trkpt>"
      "<trkpt lat='48.001' lon='2.0'><time>2024-05-01T12:00:10+02:00</time></trkpt>"
      "<trkpt lat='48.001' lon='2.0'><time>2024-05-01T12:00:20.5+02:00</time></trkpt>"
      "</trkseg></trk></gpx>";
  SpeedTrack t;
  std::string error;
  ASSERT_TRUE(t.parseGpx(gpx, error)) << error;
  ASSERT_EQ(t.points().size(), 3u);
  EXPECT_NEAR(t.points()[0].speedKmh, 40.03, 0.05);
  EXPECT_NEAR(t.points()[1].speedKmh, 40.03, 0.05);
  EXPECT_NEAR(t.points()[2].speedKmh, 0.0, 1e-9);
  EXPECT_NEAR(t.points()[2].time, 20.5, 1e-9);
  // Each point keeps its place.
  EXPECT_TRUE(t.points()[1].hasPosition);
  EXPECT_DOUBLE_EQ(t.points()[1].latitude, 48.001);
  EXPECT_DOUBLE_EQ(t.points()[1].longitude, 2.0);
}

TEST(SpeedTrack, MalformedGpxIsRefused) {
  for (const char* gpx :
       {"<gpx></gpx>", "<gpx><trkpt lat='1' lon='2'></trkpt></gpx>",
        "<gpx><trkpt lat='1' lon='2'><time>yesterday</time></trkpt></gpx>",
        "<gpx><trkpt lat='1' lon='2'><time>2024-05-01</time></trkpt></gpx>",
        "<gpx><trkpt><time>2024-05-01T10:00:00Z</time></trkpt></gpx>",
        "<gpx><trkpt lat='1' lon='2'><time>2024-05-01T10:00:00Z</time>",
        "<gpx><trkpt lat='1' lon='2'><time>2024-05-01T10:00:09Z</time></trkpt>"
        "<trkpt lat='1' lon='2'><time>2024-05-01T10:00:00Z</time></trkpt></gpx>"}) {
    SpeedTrack t;
    std::string error;
    EXPECT_FALSE(t.parseGpx(gpx, error)) << gpx;
    EXPECT_FALSE(error.empty()) << gpx;
  }
}

// A track as a spreadsheet, a phone app or an editor saves it reads as it
// would saved plainly, whatever the file is named: "CSV UTF-8" (Excel)
// starts the file with a byte order mark, and an editor may put one before
// a GPX; "Unicode Text" is UTF-16 with tabs between the fields, "Text (Tab
// delimited)" has the tabs alone, and "CSV (Macintosh)" ends its lines with
// a CR alone; a German or French spreadsheet separates the fields with
// semicolons and writes decimal commas, and may quote every text; a phone
// app writes ISO 8601 times, or a GPX with namespace prefixes and its own
// extensions. What can be read two ways, a KML or FIT file, a NUL byte,
// and quotes that do not close are refused naming the line or the kind.
// So it does from a pipe that gives the start a byte at a time.
namespace {

// ASCII text as UTF-16, little- or big-endian, without a mark.
std::string utf16(const std::string& ascii, bool littleEndian) {
  std::string out;
  for (char c : ascii) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

// The start of a ZIP archive whose first member is `name`: its local
// header (the name's length at byte 26), the name, a little of its data.
std::string zip(const std::string& name) {
  std::string out("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
  out += std::string(16, '\0');
  out += static_cast<char>(name.size());
  out += std::string(3, '\0');
  return out + name + std::string(16, '\x5A');
}

// A GPS logger's CSV: `points` points a second apart going due north at
// 40 km/h (11.12 m a second), its position new every `every` points, its
// speed column named `speedName` holding `speed`.
std::string loggerCsv(const std::string& speedName, double speed, int points = 40,
                      int every = 1) {
  std::string out = "time,lat,lon,elevation,accuracy,bearing," + speedName + ",satellites\n";
  for (int i = 0; i < points; ++i) {
    char row[160];
    std::snprintf(row, sizeof row, "2024-05-01T10:00:%02d.000Z,48.%06d,11.0,500,4.0,0.0,%g,9\n",
                  i, 100 * (i / every * every), speed);
    out += row;
  }
  return out;
}

}  // namespace

TEST(SpeedTrack, WhatASpreadsheetSavesIsReadAsWritten) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string le = "\xFF\xFE", be = "\xFE\xFF";
  const std::string gpx =
      "<?xml version='1.0' encoding='UTF-8'?>\r\n<gpx><trk><trkseg>"
      "<trkpt lat='48' lon='11'><time>2024-05-01T10:00:00Z</time><speed>2</speed></trkpt>"
      "<trkpt lat='48' lon='11'><time>2024-05-01T10:00:02Z</time><speed>4</speed></trkpt>"
      "</trkseg></trk></gpx>\r\n";
  // The same points as a phone app writes them: every element with a
  // prefix, the speed in an extension, in UTF-16 as declared.
  const std::string phoneGpx =
      "<?xml version='1.0' encoding='UTF-16'?>\n"
      "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1' version='1.1' creator='phone'\n"
      " xmlns:x='http://www.garmin.com/xmlschemas/TrackPointExtension/v2'><g:trk><g:trkseg>"
      "<g:trkpt lat='48' lon='11'><g:time>2024-05-01T12:00:00+02:00</g:time><g:extensions>"
      "<x:TrackPointExtension><x:speed>2</x:speed></x:TrackPointExtension></g:extensions>"
      "</g:trkpt><g:trkpt lat='48' lon='11'><g:time>2024-05-01T10:00:02Z</g:time>"
      "<g:extensions><x:TrackPointExtension><x:speed>4</x:speed></x:TrackPointExtension>"
      "</g:extensions></g:trkpt></g:trkseg></g:trk></g:gpx>\n";
  std::string gpx16 = gpx;
  gpx16.replace(gpx16.find("UTF-8"), 5, "UTF-16");
  // Entities: declared in the document, numbered, and the five of XML.
  const std::string entities =
      "<?xml version='1.0'?><!DOCTYPE gpx [<!ENTITY lat '48.0'>]>"
      "<gpx creator='A &amp; B &lt;&gt;&quot;&apos;'><trk><trkseg>"
      "<trkpt lat='&lat;' lon='1&#49;'><time>2024-05-01T10:00:00&#x5A;</time><speed>2</speed>"
      "</trkpt><trkpt lat='&lat;' lon='11'><time>2024-05-01T10:00:02Z</time><speed>&#52;</speed>"
      "</trkpt></trkseg></trk></gpx>";
  const std::string kml =
      "<?xml version='1.0' encoding='UTF-8'?><kml xmlns='http://www.opengis.net/kml/2.2'>"
      "<Document><Placemark><LineString><coordinates>11,48 11,48.001</coordinates>"
      "</LineString></Placemark></Document></kml>";
  // A FIT file's header: its size, versions, the data's size, ".FIT".
  const std::string fit = std::string("\x0E\x10\x34\x08\x00\x00\x00\x00.FIT\x00\x00", 14);
  // A standstill of 30 s at 1 km/h, the receiver wandering 5.6 m back and
  // forth: 167 m between positions, far from what the speeds travel.
  std::string standing = "time,lat,lon,speed\n";
  for (int i = 0; i < 30; ++i)
    standing += std::to_string(i) + (i % 2 ? ",48.00005" : ",48.00000") + ",11,1\n";
  // Lines that a CR alone ends, together far longer than a line may be.
  std::string longMac = "time,speed\r";
  for (int i = 0; i < 20000; ++i) longMac += std::to_string(i) + ",20\r";
  const struct {
    const char* name;
    std::string text;
    double speedAtOne;  // km/h a second in; 0: refused, with `error`
    const char* error;
  } cases[] = {
      {"excel.csv", bom + "time;speed\r\n0;10\r\n2;30\r\n", 20.0, ""},
      {"no-header.csv", bom + "0,10\n2,30\n", 20.0, ""},
      {"track.gpx", bom + gpx, 10.8, ""},
      {"track.xml", bom + gpx, 10.8, ""},  // told a GPX by its first character
      {"only-a-mark.csv", bom, 0.0, "empty track "},
      {"unicode-text.txt", le + utf16("time\tspeed\r\n0\t10\r\n2\t30\r\n", true), 20.0, ""},
      {"big-endian.csv", be + utf16("time,speed\n0,10\n2,30\n", false), 20.0, ""},
      // U+1F697 in a comment: a surrogate pair.
      {"car.csv",
       le + utf16("# ", true) + "\x3D\xD8\x97\xDE" + utf16("\ntime,speed\n0,10\n2,30\n", true),
       20.0, ""},
      {"only-a-utf16-mark.csv", le, 0.0, "empty track "},
      // A lone surrogate, an odd byte last and a high surrogate last: each a
      // character that is no number.
      {"lone-surrogate.csv",
       le + utf16("time,speed\n0,10\n", true) + std::string("\x00\xD8", 2) +
           utf16("2,30\n", true),
       0.0, ": line 3 is not a time and a speed"},
      {"odd-end.csv", le + utf16("time,speed\n0,10\n2,30\n", true) + "7", 0.0,
       ": line 4 is not a time and a speed"},
      // (after a first piece of the file, which a high surrogate may end)
      {"surrogate-end.csv",
       le + utf16("# " + std::string(40000, 'x') + "\ntime,speed\n0,10\n2,30\n", true) +
           "\x3D\xD8",
       0.0, ": line 5 is not a time and a speed"},
      {"tabs.txt", "time\tspeed\n0\t10\n2\t30\n", 20.0, ""},
      {"mac.csv", "time,speed\r0,10\r2,30\r", 20.0, ""},
      {"mac-no-last-end.csv", "time;speed\r0;10\r2;30", 20.0, ""},
      {"mac-long.csv", longMac, 20.0, ""},
      // The CR last in the text ends its line: nothing follows a closing quote.
      {"mac-quoted.csv", "\"time\",\"speed\"\r\"0\",\"10\"\r\"2\",\"30\"\r", 20.0, ""},
      // A German or French spreadsheet's CSV; LibreOffice quoting the text
      // cells; a comma-separated CSV quoting its decimal commas; "Unicode
      // Text" in German.
      {"semicolons.csv", "time;speed\r\n0;10,5\r\n2;30,5\r\n", 20.5, ""},
      {"quoted-semicolons.csv", "\"time\";\"speed\"\n0;10,5\n2;\"30,5\"\n", 20.5, ""},
      {"quoted-commas.csv", "\"time\",\"speed\"\n\"0\",\"10,5\"\n2,\"30,5\"\n", 20.5, ""},
      {"unicode-text-de.txt", le + utf16("time\tspeed\r\n0\t10,5\r\n2\t30,5\r\n", true), 20.5,
       ""},
      // Quotes as RFC 4180 has them: doubled inside, around a separator and
      // a line end.
      {"rfc4180.csv",
       "\"time\",\"speed \"\"km/h\"\"\",note\n0,10,\"a \"\"quoted\"\" note\"\n"
       "2,30,\"two\nlines, \"\"and\"\" a comma\"\n",
       20.0, ""},
      // ISO 8601 times with their zone, counted from the first.
      {"iso.csv", "time,speed\n2024-05-01T10:00:00Z,10\n2024-05-01T10:00:02Z,30\n", 20.0, ""},
      {"iso-zones.csv",
       "time;speed\n2024-05-01 12:00:00,5+02:00;10\n2024-05-01T10:00:02.5Z;30\n", 20.0, ""},
      {"phone.gpx", le + utf16(phoneGpx, true), 10.8, ""},
      {"phone-big-endian.gpx", be + utf16(phoneGpx, false), 10.8, ""},
      {"utf16-declared.gpx", le + utf16(gpx16, true), 10.8, ""},
      {"entities.gpx", entities, 10.8, ""},
      // Two readings, or none that is certain.
      {"comma-as-both.csv", "time,speed\n0,10\n2,30,5\n", 0.0,
       ": line 3 has 3 fields where the header names 2"},
      {"comma-as-both-no-header.csv", "0,10,5\n2,30\n", 0.0, ": line 1 has 3 fields"},
      {"grouped.csv", "time;speed\n0;10\n2000;1.030,5\n", 0.0,
       ": line 3: 1.030,5 has both a decimal point and a decimal comma"},
      {"both-marks.csv", "time;speed\n0;10.5\n2;30,5\n", 0.0,
       ": line 3: 30,5 has a decimal comma where line 2 has a decimal point"},
      {"no-zone.csv", "time,speed\n2024-05-01T10:00:00,10\n", 0.0,
       ": line 2: the time 2024-05-01T10:00:00 has no zone"},
      {"times-of-two-kinds.csv", "time,speed\n2024-05-01T10:00:00Z,10\n2,30\n", 0.0,
       ": line 3: the time 2 is seconds from the input's start where line 2 has a date and "
       "time"},
      {"open-quote.csv", "time,speed\n0,\"10\n2,30\n", 0.0, ": line 2: a quoted field is not closed"},
      {"stray-quote.csv", "time,speed\n0,1\"0\n", 0.0,
       ": line 2: a quote inside a field that does not start with one"},
      {"after-quote.csv", "time,speed\n0,\"10\"5\n", 0.0, ": line 2: text after a closing quote"},
      // A NUL byte: a number read to it would be another number, or 0.
      {"nul.csv", "time,speed\n0,10\n2," + std::string(1, '\0') + "30\n", 0.0,
       ": line 3 holds a NUL byte"},
      {"nul-last.csv", "time,speed\n0,10\n2,3" + std::string(1, '\0') + "\n", 0.0,
       ": line 3 holds a NUL byte"},
      {"utf16be-no-mark.csv", utf16("time,speed\n0,10\n2,30\n", false), 0.0,
       ": line 1 holds a NUL byte (the text looks like UTF-16, big-endian, without its byte "
       "order mark"},
      {"utf16le-no-mark.csv", utf16("time,speed\n0,10\n2,30\n", true), 0.0,
       "little-endian, without its byte order mark"},
      // What is not read is named by what the file holds.
      {"route.kml", kml, 0.0, " is a KML file, which is not read (GPX and CSV tracks are)"},
      {"kml.gpx", bom + kml, 0.0, " is a KML file, which is not read"},
      {"ride.fit", fit, 0.0, " is a FIT file, which is not read (GPX and CSV tracks are)"},
      {"ride.csv", fit, 0.0, " is a FIT file, which is not read"},
      // Archives, compressed files and workbooks are named, whatever
      // their names: Google Earth's KMZ is a zipped KML.
      {"route.kmz", zip("doc.kml"), 0.0, " is a KMZ file (a zipped KML), which is not read"},
      {"route.zip", zip("doc.kml"), 0.0, " is a KMZ file (a zipped KML), which is not read"},
      {"track.zip", zip("track.gpx"), 0.0, " is a ZIP archive, which is not read (GPX and CSV "
       "tracks are: unzip it)"},
      {"track.xlsx", zip("[Content_Types].xml"), 0.0, " is an Excel workbook, which is not read "
       "(GPX and CSV tracks are: save it as CSV)"},
      {"track.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(40, '\0'),
       0.0, " is an Excel 97-2003 workbook"},
      {"track.gpx.gz", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10), 0.0,
       " is a gzip-compressed file, which is not read (GPX and CSV tracks are: uncompress it)"},
      {"track.gpx", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10), 0.0,
       " is a gzip-compressed file"},
      {"track.nmea", "$GPRMC,100000.00,A,4800.000,N,01100.000,E,10.0,90.0,010524,,,A*6C\r\n", 0.0,
       " is an NMEA log, which is not read"},
      // Excel's first line names the separator.
      {"sep.csv", "sep=;\r\ntime;speed\r\n0;10,5\r\n2;30,5\r\n", 20.5, ""},
      {"sep-bom.csv", bom + "sep=,\ntime,speed\n0,10\n2,30\n", 20.0, ""},
      {"sep-quoted.csv", "\"sep=|\"\ntime|speed\n0|10\n2|30\n", 20.0, ""},
      {"sep-tab.txt", "sep=\t\ntime\tspeed\n0\t10\n2\t30\n", 20.0, ""},
      {"sep-none.csv", "sep=ab\ntime,speed\n0,10\n", 0.0,
       ": line 1: sep=ab names no separator that fields can have between them"},
      {"sep-quote.csv", "sep=\"\ntime,speed\n0,10\n", 0.0, ": line 1: sep=\" names no separator"},
      // A unit or a time that cannot be read for certain, named.
      {"furlongs.csv", "time,speed (furlongs)\n0,10\n", 0.0,
       ": the column speed (furlongs) gives its speed in furlongs, which is not read (km/h, "},
      {"speed-ms.csv", "time,speed_ms\n0,10\n", 0.0,
       ": the column speed_ms gives its speed in ms, which is not read"},
      {"alt-in-miles.csv", "time,speed,alt (mi)\n0,10,1\n", 0.0,
       ": the column alt (mi) gives its elevation in mi, which is not read (m, metres"},
      {"no-speed.csv", "time,vertical_speed,speed_accuracy\n0,1,2\n", 0.0,
       ": header names no speed column (its columns: time, vertical_speed, speed_accuracy;"},
      {"no-time.csv", "time_of_day,speed\n0,1\n", 0.0, ": header names no time column"},
      {"months.csv", "time,speed\n50000000,10\n", 0.0,
       ": line 2: the time 50000000 is neither seconds from the input's start (under 11 "
       "days) nor a moment since 1970 in seconds or milliseconds (from 2001 on)"},
      {"seconds-then-ms.csv", "timestamp,speed\n1714557600,10\n1714557601000,20\n", 0.0,
       ": line 3: the time 1714557601000 is milliseconds since 1970 where line 2 has seconds "
       "since 1970"},
      {"start-then-epoch.csv", "time,speed\n0,10\n1714557601,20\n", 0.0,
       ": line 3: the time 1714557601 is seconds since 1970 where line 2 has seconds from the "
       "input's start"},
      {"exponent.csv", "timestamp,speed\n1.71456E+12,10\n1.71456E+12,20\n", 0.0,
       ": line 2: the time 1.71456E+12 is a moment since 1970 written with an exponent"},
      {"ms-unit-in-seconds.csv", "time (s),speed\n1714557600000,10\n", 0.0,
       ": line 2: the time 1714557600000 is neither seconds"},
      // Speeds without a unit are km/h: where the positions say they
      // cannot be, the unit must be named.
      {"logger-kmh.csv", loggerCsv("speed", 40.03), 40.03, ""},
      {"logger-mps.csv", loggerCsv("speed", 11.12), 0.0,
       ": the speeds of the column speed travel 0.12 km read as km/h, where its positions are "
       "0.42 km apart: name their unit in the header (speed (m/s), speed (mph), speed (km/h))"},
      {"logger-mph.csv", loggerCsv("speed", 24.87), 0.0, "0.26 km read as km/h"},
      {"logger-12-s.csv", loggerCsv("speed", 11.12, 12), 0.0, "0.03 km read as km/h"},
      {"logger-fix-every-3-s.csv", loggerCsv("speed", 40.03, 40, 3), 40.03, ""},
      {"logger-too-short.csv", loggerCsv("speed", 11.12, 9), 11.12, ""},  // 89 m: no telling
      {"logger-standing.csv", standing, 1.0, ""},
      // A time of day alone, as a spreadsheet shows one, has no date.
      {"clock.csv", "Time,Speed (mph)\r\n10:00:00 AM,30\r\n", 0.0,
       ": line 2: the time 10:00:00 AM is a time of day without its date and zone"},
      // A header that names the zone: its dates and times need none.
      {"time-utc.csv", "Time (UTC),Speed (km/h)\n2024-05-01 10:00:00,10\n2024-05-01 10:00:02,30\n",
       20.0, ""},
      {"time_utc.csv", "time_utc;speed\n2024-05-01T10:00:00;10\n2024-05-01T10:00:02;30\n", 20.0,
       ""},
      // Without a header, a line of more than a time and a speed names
      // nothing: its header may be a comment.
      {"commented-header.csv", "# time;lat;lon;speed\n0;48;11;50\n", 0.0,
       ": line 2 has 4 fields: without a header, a line is a time and a speed (name the columns "
       "in a header line)"},
      {"trailing-separator.csv", "0;10;\n2;30;\n", 20.0, ""},
      {"minutes.csv", "time (min),speed\n0,10\n0.1,70\n", 20.0, ""},
      {"logger-mps-named.csv", loggerCsv("speed (m/s)", 11.12), 40.032, ""},
      // A GPX whose points hold only an elevation.
      {"elevation.gpx",
       "<gpx><trk><trkseg><trkpt><ele>500</ele><time>2024-05-01T10:00:00Z</time></trkpt>"
       "</trkseg></trk></gpx>",
       0.0, ": track point 1 has neither speed nor position"},
      // What Qt's XML reader refuses, in its words: an encoding that is
      // not the one declared, a prefix without its namespace, an entity
      // not declared, one that expands without end.
      {"utf16-declared-utf8.gpx", le + utf16(gpx, true), 0.0,
       ": line 1, column 38: Encountered incorrectly encoded content."},
      {"no-namespace.gpx", "<g:gpx><g:trkpt/></g:gpx>", 0.0, "Namespace prefix 'g' not declared"},
      {"unknown-entity.gpx", "<gpx><trkpt lat='&lat;'/></gpx>", 0.0,
       "line 1, column 22: Entity 'lat' not declared."},
      {"laughs.gpx",
       "<!DOCTYPE gpx [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
       "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
       "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
       "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>]>"
       "<gpx>&d;</gpx>",
       0.0, "Entity expands to more characters than the entity expansion limit."},
      {"cut.gpx", gpx.substr(0, gpx.find("</trkseg>")), 0.0, "Premature end of document."},
      {"other-root.gpx", "<TrainingCenterDatabase/>", 0.0,
       ": the root element is <TrainingCenterDatabase>, not <gpx>"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeText(c.name, c.text);
    SpeedTrack t;
    std::string error;
    if (c.speedAtOne == 0.0) {
      EXPECT_FALSE(t.load(dir.file(c.name), error));
      EXPECT_NE(error.find(dir.file(c.name)), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    if (!t.load(dir.file(c.name), error)) {
      ADD_FAILURE() << error;
      continue;
    }
    EXPECT_NEAR(t.speedAt(1.0), c.speedAtOne, 1e-9);
  }
  // The mark's bytes one at a time (a UTF-16 one and the half of a
  // character after it), then the rest; an XML declaration in pieces.
  const struct {
    std::string text;
    double speedAtOne;
  } piped[] = {{bom + "time,speed\n0,10\n2,30\n", 20.0},
               {le + utf16("time,speed\n0,10\n2,30\n", true), 20.0},
               {std::string("time,speed\r0,10\r2,30\r"), 20.0},
               {le + utf16(phoneGpx, true), 10.8}};
  for (const auto& pipe : piped) {
    const std::string& text = pipe.text;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
      for (size_t i = 0; i < text.size(); ++i) {
        if (::write(fds[1], text.data() + i, i < 3 ? 1 : text.size() - i) <= 0) break;
        if (i >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(fds[1]);
    });
    SpeedTrack t;
    std::string error;
    EXPECT_TRUE(t.load("/dev/fd/" + std::to_string(fds[0]), error)) << error;
    EXPECT_NEAR(t.speedAt(1.0), pipe.speedAtOne, 1e-9);
    writer.join();
    ::close(fds[0]);
  }
}

// Every spelling of a speed unit the docs name is read in that unit: a
// spelling dropped is refused, one taken for another unit is another speed.
TEST(SpeedTrack, EverySpeedUnitSpellingIsReadInItsUnit) {
  constexpr double kmh = 1.0, mph = 1.609344, mps = 3.6, knots = 1.852;
  const struct {
    const char* unit;
    double kmhPerUnit;
  } cases[] = {
      {"km/h", kmh},  {"km/hr", kmh}, {"kmh", kmh},     {"kmph", kmh},   {"kph", kmh},
      {"mph", mph},   {"mi/h", mph},  {"m/s", mps},     {"mps", mps},    {"knots", knots},
      {"knot", knots}, {"kn", knots}, {"kt", knots},    {"kts", knots},
  };
  for (const auto& c : cases) {
    // In brackets and after an underscore, as written and in capitals.
    for (const std::string& header :
         {"speed (" + std::string(c.unit) + ")", "speed_" + std::string(c.unit)}) {
      std::string upper = header;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const std::string& h : {header, upper}) {
        SCOPED_TRACE(h);
        SpeedTrack t;
        std::string error;
        ASSERT_TRUE(t.parseCsv("time," + h + "\n0,10\n2,10\n", error)) << error;
        EXPECT_NEAR(t.speedAt(1.0), 10.0 * c.kmhPerUnit, 1e-9);
        EXPECT_EQ(t.notice(), "");
      }
    }
  }
}

// A speed column that names no unit is km/h, held against the track's
// positions where they move 100 m or more. Where nothing can tell (no
// positions, fewer metres, no header), the track is read all the same as
// km/h, and one line says so and how to name the unit.
TEST(SpeedTrack, AUnitNothingCanTellIsReadAsKmhAndSaidOnce) {
  const std::string hint =
      ": its speeds were read as km/h (if they are not, name their unit in the header: ";
  std::string standing = "time,lat,lon,speed\n";
  for (int i = 0; i < 30; ++i)
    standing += std::to_string(i) + (i % 2 ? ",48.00005" : ",48.00000") + ",11,3\n";
  const struct {
    const char* name;
    std::string text;
    double speedAtOne;
    std::string notice;  // after "track FILE: "; empty: none
  } cases[] = {
      // A logger's 3 m/s on a short, slow clip: 89 m.
      {"short.csv", loggerCsv("speed", 3.0, 9), 3.0,
       "the column speed names no unit, and its positions move less than 100 m, too little to "
       "tell it" + hint + "speed (m/s), speed (mph), speed (km/h))"},
      {"standing.csv", standing, 3.0,
       "the column speed names no unit, and its positions move less than 100 m, too little to "
       "tell it" + hint + "speed (m/s), speed (mph), speed (km/h))"},
      {"no-positions.csv", "time,GPS Speed\n0,3\n2,3\n", 3.0,
       "the column GPS Speed names no unit, and the track has no positions to tell it by" + hint +
           "GPS Speed (m/s), GPS Speed (mph), GPS Speed (km/h))"},
      {"no-header.csv", "0;3\n2;3\n", 3.0,
       "no header names its speeds' unit: they were read as km/h (if they are not, name the "
       "columns in a header line: time and speed (m/s), speed (mph) or speed (km/h))"},
      // Told: by its positions, by its header, by GPX's own unit; a
      // standstill, 0 in every unit, needs no telling.
      {"checked.csv", loggerCsv("speed", 40.03), 40.03, ""},
      {"stopped.csv", "time,speed\n0,0\n2,0\n", 0.0, ""},
      {"named-short.csv", loggerCsv("speed (m/s)", 3.0, 9), 10.8, ""},
      {"named-no-positions.csv", "time,speed_kmh\n0,3\n2,3\n", 3.0, ""},
      {"speeds.gpx",
       "<gpx><trk><trkseg><trkpt><time>2024-05-01T10:00:00Z</time><speed>3</speed></trkpt>"
       "<trkpt><time>2024-05-01T10:00:02Z</time><speed>3</speed></trkpt></trkseg></trk></gpx>",
       10.8, ""},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeText(c.name, c.text);
    SpeedTrack t;
    std::string error;
    ASSERT_TRUE(t.load(dir.file(c.name), error)) << error;
    EXPECT_NEAR(t.speedAt(1.0), c.speedAtOne, 1e-9);
    EXPECT_EQ(t.notice(), c.notice.empty() ? "" : "track " + dir.file(c.name) + ": " + c.notice);
  }
}

// A speed column that stands still (0 on every row, whatever the last one
// holds) while the track's positions move is no record of the drive, in
// whatever unit it is named or with none: the distance its speeds travel,
// over the whole track, is held against the positions' distance. GPX
// speeds, in its own m/s, the same. A standstill with no positions, or
// with a receiver wandering on the spot, stays a standstill.
TEST(SpeedTrack, SpeedsThatStandStillWhileThePositionsMoveAreRefused) {
  const std::string still = ": they stand still while its positions move";
  std::string lastMoves = loggerCsv("speed", 0.0);
  lastMoves.replace(lastMoves.rfind(",0,9"), 4, ",50,9");
  std::string gpx = "<gpx><trk><trkseg>";
  for (int i = 0; i < 40; ++i) {
    char point[160];
    std::snprintf(point, sizeof point,
                  "<trkpt lat='48.%06d' lon='11'><time>2024-05-01T10:00:%02dZ</time>"
                  "<speed>0</speed></trkpt>",
                  100 * i, i);
    gpx += point;
  }
  gpx += "</trkseg></trk></gpx>";
  const struct {
    const char* name;
    std::string text;
    std::string error;  // after "bad track FILE: "; empty: read
  } cases[] = {
      {"no-unit.csv", loggerCsv("speed", 0.0),
       "the speeds of the column speed travel 0.00 km, where its positions are 0.42 km apart" +
           still},
      {"kmh.csv", loggerCsv("speed (km/h)", 0.0),
       "the speeds of the column speed (km/h) travel 0.00 km, where its positions are 0.42 km "
       "apart" + still},
      {"mph.csv", loggerCsv("Speed (mph)", 0.0),
       "the speeds of the column Speed (mph) travel 0.00 km, where its positions are 0.42 km "
       "apart" + still},
      {"mps.csv", loggerCsv("speed_mps", 0.0),
       "the speeds of the column speed_mps travel 0.00 km, where its positions are 0.42 km "
       "apart" + still},
      {"last-row-moves.csv", lastMoves,
       "the speeds of the column speed travel 0.00 km, where its positions are 0.42 km apart" +
           still},
      {"still.gpx", gpx,
       "the speeds of its points travel 0.00 km, where its positions are 0.42 km apart" + still},
      {"stopped.csv", "time,speed (km/h)\n0,0\n2,0\n", ""},
      {"parked.csv", loggerCsv("speed (m/s)", 0.0, 9), ""},  // 89 m: too little to tell
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.writeText(c.name, c.text);
    SpeedTrack t;
    std::string error;
    if (c.error.empty()) {
      EXPECT_TRUE(t.load(dir.file(c.name), error)) << error;
    } else {
      EXPECT_FALSE(t.load(dir.file(c.name), error));
      EXPECT_EQ(error, "bad track " + dir.file(c.name) + ": " + c.error);
    }
  }
}

// A track that cannot be read is an error naming it, at once: a FIFO nobody
// writes to must not hold the command, nor a device that never ends fill
// the memory. Each is loaded in a child that a time-out ends, so a fault
// fails the case instead of hanging the test.
TEST(SpeedTrack, UnreadableTrackIsAnErrorAtOnce) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(::mkfifo(dir.file("fifo.csv").c_str(), 0600), 0);
  for (const std::string& path : {std::string("/nonexistent/track.csv"), dir.file("fifo.csv"),
                                 std::string("/dev/zero"), dir.path()}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      SpeedTrack t;
      std::string error;
      const bool refused = !t.load(path, error) && error.find(path) != std::string::npos;
      ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path << ": status " << status;
  }
}

TEST(SpeedTrack, CsvKeepsPositionElevationCourseAndAcceleration) {
  const char* csv =
      "time,speed_kmh,lat,lon,ele,course,acc_z\n"
      "0,36,48.000,11.000,500,350,0.02\n"
      "2,72,48.002,11.000,510,10,-0.10\n"
      "4,72,,,,,\n";
  SpeedTrack t;
  std::string error;
  ASSERT_TRUE(t.parseCsv(csv, error)) << error;
  ASSERT_EQ(t.points().size(), 3u);
  EXPECT_TRUE(t.points()[0].hasPosition);
  EXPECT_FALSE(t.points()[2].hasPosition);
  EXPECT_FALSE(t.points()[2].hasAcceleration);
  EXPECT_LT(t.points()[2].course, 0.0);
  EXPECT_TRUE(t.hasAcceleration());

  const TrackPoint mid = t.at(1.0);
  EXPECT_DOUBLE_EQ(mid.time, 1.0);
  EXPECT_NEAR(mid.speedKmh, 54.0, 1e-9);
  EXPECT_NEAR(mid.latitude, 48.001, 1e-9);
  EXPECT_NEAR(mid.longitude, 11.0, 1e-9);
  EXPECT_NEAR(mid.elevation, 505.0, 1e-9);
  EXPECT_NEAR(mid.course, 0.0, 1e-9);  // 350 to 10 turns through north
  EXPECT_NEAR(mid.accelerationZ, -0.04, 1e-9);
  // A value only one of the two points has comes from that point.
  const TrackPoint late = t.at(3.0);
  EXPECT_TRUE(late.hasPosition);
  EXPECT_NEAR(late.latitude, 48.002, 1e-9);
  EXPECT_NEAR(late.course, 10.0, 1e-9);
  EXPECT_NEAR(late.speedKmh, 72.0, 1e-9);
  // Outside the track: its end points.
  EXPECT_NEAR(t.at(-5).elevation, 500.0, 1e-9);
  EXPECT_NEAR(t.at(99).speedKmh, 72.0, 1e-9);

  SpeedTrack plain;
  ASSERT_TRUE(plain.parseCsv("0,10\n2,30\n", error));
  EXPECT_FALSE(plain.hasAcceleration());
  EXPECT_FALSE(plain.at(1).hasPosition);
}

// Each optional value comes from the column named for it, whole, in the
// unit its header names: an accuracy is no acceleration, and an
// acceleration of no named axis is not taken for the vertical one.
TEST(SpeedTrack, CsvOptionalColumnsAreTakenByTheirWholeNamesAndUnits) {
  const struct {
    const char* csv;
    bool acceleration;
    double accelerationZ, elevation;
    bool position;
  } cases[] = {
      {"time,speed,acc_z\n0,10,0.5\n", true, 0.5, 0.0, false},
      {"time,speed,Accel_Z (m/s2)\n0,10,4.903325\n", true, 0.5, 0.0, false},
      {"time,speed,acc\n0,10,5\n", false, 0.0, 0.0, false},
      {"time,speed,accuracy\n0,10,5\n", false, 0.0, 0.0, false},
      {"time,speed,acceleration\n0,10,0.5\n", false, 0.0, 0.0, false},
      {"time,speed,alt (ft)\n0,10,1000\n", false, 0.0, 304.8, false},
      {"time,speed,altitude_m\n0,10,500\n", false, 0.0, 500.0, false},
      {"time,speed,altitude_accuracy\n0,10,5\n", false, 0.0, 0.0, false},
      {"time,speed,latitude,longitude\n0,10,48,11\n", false, 0.0, 0.0, true},
      {"time,speed,lat_deg,lon_deg\n0,10,48,11\n", false, 0.0, 0.0, true},
      {"time,speed,lat_error,lon_error\n0,10,48,11\n", false, 0.0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    SpeedTrack t;
    std::string error;
    ASSERT_TRUE(t.parseCsv(c.csv, error)) << error;
    const TrackPoint p = t.points()[0];
    EXPECT_EQ(p.hasAcceleration, c.acceleration);
    EXPECT_NEAR(p.accelerationZ, c.accelerationZ, 1e-9);
    EXPECT_EQ(p.hasElevation, c.elevation != 0.0);
    EXPECT_NEAR(p.elevation, c.elevation, 1e-9);
    EXPECT_EQ(p.hasPosition, c.position);
  }
}

TEST(SpeedTrack, CsvOptionalColumnsOutOfRangeAreRefused) {
  for (const char* csv : {"t,speed,lat,lon\n0,10,91,0\n", "t,speed,lat,lon\n0,10,45,\n",
                          "t,speed,lat,lon\n0,10,45,181\n", "t,speed,course\n0,10,361\n",
                          "t,speed,course\n0,10,north\n", "t,speed,accel_z\n0,10,20\n",
                          "t,speed,altitude\n0,10,99999\n"}) {
    SpeedTrack t;
    std::string error;
    EXPECT_FALSE(t.parseCsv(csv, error)) << csv;
    EXPECT_FALSE(error.empty()) << csv;
  }
}

TEST(SpeedTrack, GpxKeepsElevationAndCourseOrTakesTheBearing) {
  const char* gpx =
      "<gpx><trk><trkseg>"
      "<trkpt lat='48.000' lon='11.000'><ele>500.5</ele><time>2024-05-01T10:00:00Z</time>"
      "<speed>20</speed><course>45</course></trkpt>"
      "<trkpt lat='48.000' lon='11.001'><ele>501.5</ele><time>2024-05-01T10:00:01Z</time>"
      "<speed>20</speed></trkpt>"
      "<trkpt lat='47.999' lon='11.001'><time>2024-05-01T10:00:02Z</time><speed>20</speed>"
      "</trkpt>"
      "</trkseg></trk></gpx>";
  SpeedTrack t;
  std::string error;
  ASSERT_TRUE(t.parseGpx(gpx, error)) << error;
  ASSERT_EQ(t.points().size(), 3u);
  EXPECT_TRUE(t.points()[0].hasElevation);
  EXPECT_DOUBLE_EQ(t.points()[0].elevation, 500.5);
  EXPECT_DOUBLE_EQ(t.points()[0].course, 45.0);
  EXPECT_NEAR(t.points()[1].course, 90.0, 0.01);   // due east
  EXPECT_NEAR(t.points()[2].course, 180.0, 0.01);  // due south
  EXPECT_FALSE(t.points()[2].hasElevation);
  EXPECT_NEAR(t.points()[1].latitude, 48.0, 1e-12);
  EXPECT_NEAR(t.points()[1].longitude, 11.001, 1e-12);
}

// A track's points are held within a budget of bytes, said in points: as
// many as fit with the values the track has.
TEST(SpeedTrack, PointsBeyondTheBudgetAreRefusedNamingTheLimit) {
  struct Case {
    const char* header;
    const char* row;
    size_t fit;  // points that fit in 1600 bytes
  };
  const Case cases[] = {
      {"", "0,10\n", 100},                                    // time and speed: 16 bytes
      {"t,speed,lat,lon\n", "0,10,48.1,11.2\n", 48},          // and a position: 33
      {"t,speed,lat,lon,ele,course,acc_z\n", "0,10,48.1,11.2,500,90,0.1\n", 28},  // all: 57
      {"t,speed,lat,lon\n", "0,10,,\n", 100},                 // no position after all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::string fits = c.header, over;
    for (size_t i = 0; i < c.fit; ++i) fits += c.row;
    over = fits + c.row;
    SpeedTrack t;
    std::string error;
    EXPECT_TRUE(t.parseCsv(fits, error, 1600)) << error;
    EXPECT_EQ(t.points().size(), c.fit);
    EXPECT_FALSE(t.parseCsv(over, error, 1600));
    EXPECT_EQ(error, "more than " + std::to_string(c.fit) +
                         " points; a replay keeps at most 1600 bytes of track points");
  }
  std::string error;
  SpeedTrack gpx;
  const std::string point = "<trkpt lat='1' lon='2'><time>2024-05-01T10:00:00Z</time></trkpt>";
  EXPECT_FALSE(gpx.parseGpx("<gpx>" + point + point + point + "</gpx>", error, 2 * 41));
  EXPECT_EQ(error, "more than 2 points; a replay keeps at most 82 bytes of track points");
}

// A track is read a piece at a time: one from a stream that never ends is
// refused at the point limit, having read little more than those points.
TEST(SpeedTrack, AnEndlessStreamIsRefusedAtThePointLimitAfterLittleIsRead) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string gpxPoint = "<trkpt><time>2024-05-01T10:00:00Z</time><speed>10</speed></trkpt>\n";
  const struct {
    const char* name;
    std::string head, repeated;
    const char* error;
    size_t mostRead;  // the points, the pieces read ahead and what the pipe holds
  } streams[] = {
      {"csv", "time,speed\n", "0,36\n", "more than 1000 points", size_t(1) << 20},
      {"gpx", "<gpx><trk><trkseg>\n", gpxPoint, "more than 1000 points", size_t(1) << 20},
      // One point that never ends, inside a text the XML reader holds
      // until it ends: refused at the point's limit.
      {"gpx point", "<gpx><trk><trkseg><trkpt><time>", "x", "track point 1 is longer than",
       size_t(2) << 20},
  };
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.name);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::atomic<size_t> written{0};
    std::thread writer([&] {
      std::string piece;
      while (piece.size() < 4096) piece += stream.repeated;
      if (::write(fds[1], stream.head.data(), stream.head.size()) <= 0) return;
      // At most 64 MB: far beyond what the limit lets through.
      while (written < (size_t(64) << 20)) {
        const ssize_t n = ::write(fds[1], piece.data(), piece.size());
        if (n <= 0) break;
        written += static_cast<size_t>(n);
      }
      ::close(fds[1]);
    });
    SpeedTrack t;
    std::string error;
    EXPECT_FALSE(t.load("/dev/fd/" + std::to_string(fds[0]), error, 16 * 1000));
    EXPECT_NE(error.find(stream.error), std::string::npos) << error;
    const size_t readWhenRefused = written;
    ::close(fds[0]);  // the writer stops
    writer.join();
    EXPECT_LT(readWhenRefused, stream.mostRead);
  }
}

// A CR LF whose CR ends one piece of the text and whose LF starts the next
// is one line end, not two, and a CR alone there is one too: the lines after
// it keep their numbers, which an error names. Lines of one length, shifted
// by a comment line of each length up to theirs, put a line end at a
// piece's end for any piece size.
TEST(SpeedTrack, ALineEndAcrossTwoPiecesIsOneLineEnd) {
  TempFolder dir;
  const struct {
    const char* name;
    std::string end;
  } ends[] = {{"CR LF", "\r\n"}, {"CR", "\r"}};
  for (const auto& e : ends) {
    const std::string& end = e.end;
    const std::string row = "0,10" + end;
    const int rows = 14000;  // more than a piece
    for (size_t shift = 0; shift < row.size(); ++shift) {
      SCOPED_TRACE(std::string(e.name) + ", shifted by " + std::to_string(shift));
      std::string text = "time,speed" + end + "#" + std::string(shift, ' ') + end;
      for (int i = 0; i < rows; ++i) text += row;
      text += "2,x" + end;
      const std::string expected =
          "line " + std::to_string(rows + 3) + " is not a time and a speed";
      SpeedTrack t;
      std::string error;
      EXPECT_FALSE(t.parseCsv(text, error));
      EXPECT_EQ(error, expected);
      dir.writeText("track.csv", text);
      EXPECT_FALSE(t.load(dir.file("track.csv"), error));
      EXPECT_EQ(error, "bad track " + dir.file("track.csv") + ": " + expected);
    }
  }
}

TEST(SpeedTrack, LinesAndPointsSplitAcrossPiecesReadWholeAndOverlongOnesAreRefused) {
  TempFolder dir;
  // Far more than one piece of each, with lines and points of every length
  // around the pieces' ends.
  std::string csv = "time,speed\n", gpx = "<gpx><trk><trkseg>\n";
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    csv += std::to_string(i) + "," + std::to_string(i % 200) + "." + std::string(i % 7, '0') + "\n";
    char when[32];
    std::snprintf(when, sizeof when, "2024-05-01T%02d:%02d:%02dZ", i / 3600, i / 60 % 60, i % 60);
    gpx += "<trkpt lat='48' lon='11'>" + std::string(i % 13, ' ') + "<time>" + when +
           "</time><speed>" + std::to_string(i % 100) + "</speed></trkpt>\n";
  }
  gpx += "</trkseg></trk></gpx>\n";
  dir.writeText("long.csv", csv);
  dir.writeText("long.gpx", gpx);
  std::string error;
  SpeedTrack t;
  ASSERT_TRUE(t.load(dir.file("long.csv"), error)) << error;
  ASSERT_EQ(t.points().size(), static_cast<size_t>(n));
  for (int i : {0, 1, 3276, 3277, 9999, n - 1}) {
    EXPECT_DOUBLE_EQ(t.points()[static_cast<size_t>(i)].time, i);
    EXPECT_DOUBLE_EQ(t.points()[static_cast<size_t>(i)].speedKmh, i % 200);
  }
  ASSERT_TRUE(t.load(dir.file("long.gpx"), error)) << error;
  ASSERT_EQ(t.points().size(), static_cast<size_t>(n));
  for (int i : {0, 1, 600, 601, 9999, n - 1}) {
    EXPECT_DOUBLE_EQ(t.points()[static_cast<size_t>(i)].time, i);
    EXPECT_NEAR(t.points()[static_cast<size_t>(i)].speedKmh, (i % 100) * 3.6, 1e-9);
  }

  // A line of the limit is read, with its line end or last without one.
  const std::string widest = "#" + std::string(SpeedTrack::kMaxLineBytes - 1, 'x');
  dir.writeText("widest.csv", "0,10\n" + widest + "\n2,30\n" + widest);
  ASSERT_TRUE(t.load(dir.file("widest.csv"), error)) << error;
  EXPECT_DOUBLE_EQ(t.speedAt(1.0), 20.0);
  // A line, or a track point, past its limit is refused, not held.
  dir.writeText("wide.csv", "0,10\n1," + std::string(SpeedTrack::kMaxLineBytes, '1') + "\n");
  EXPECT_FALSE(t.load(dir.file("wide.csv"), error));
  EXPECT_NE(error.find("line 2 is longer than 65536 bytes"), std::string::npos) << error;
  // One without a line end is refused at the limit too, not held to its end.
  dir.writeText("no-line-end.csv", "0,10\n1," + std::string(SpeedTrack::kMaxLineBytes, '1'));
  EXPECT_FALSE(t.load(dir.file("no-line-end.csv"), error));
  EXPECT_EQ(error,
            "bad track " + dir.file("no-line-end.csv") + ": line 2 is longer than 65536 bytes");
  dir.writeText("wide.gpx", "<gpx><trkpt lat='1' lon='2'><time>2024-05-01T10:00:00Z</time>" +
                                std::string(SpeedTrack::kMaxGpxPointBytes, ' ') + "</trkpt></gpx>");
  EXPECT_FALSE(t.load(dir.file("wide.gpx"), error));
  EXPECT_NE(error.find("track point 1 is longer than 1048576 bytes"), std::string::npos) << error;
  // A file above the text limit is refused before anything is read.
  const std::string huge = dir.file("huge.csv");
  dir.writeText("huge.csv", "0,10\n");
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxTextFileBytes + 1)), 0);
  EXPECT_FALSE(t.load(huge, error));
  EXPECT_EQ(error, "cannot read track " + huge + " (larger than 256 MB)");
}

}  // namespace
}  // namespace velmora
