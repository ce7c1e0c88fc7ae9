// Where the settings' links may go: the scheme test of link rows, the
// addresses the system may be asked to open, the app's own pages, and what
// the page viewer does with each kind of request.

#include "WendroSettings/Helpers/link_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkRowKey, AddressOnlyForAWholeWebOrFileScheme) {
  const struct {
    const char* key;
    bool address;
  } cases[] = {
      {"http://example.com/", true},  {"HTTP://EXAMPLE.COM/", true},
      {"hTTpS://example.com", true},  {"file:///tmp/x.html", true},
      {"FILE:x.html", true},          {"about.html", false},
      {"httpdocs/page.html", false},  // begins with "http" but has no scheme
      {"https.html", false},          {"filetable.html", false},
      {"http", false},                // shorter than a scheme and its colon
      {"htt", false},                 {"", false},
      {"mailto:a@b.example", false},  {"ftp://example.com", false},
      {"1http://x", false},           // a scheme begins with a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(isAddressKey(c.key), c.address);
  }
}

TEST(LinkOutside, OnlyWebAndMail) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"http://example.com", true},     {"HTTPS://example.com", true},
      {"mailto:support@velmora.example", true},
      {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"tel://123", false},             {"sms:123", false},
      {"waze://", false},               {"data:text/html,x", false},
      {"about.html", false},            {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(mayOpenOutside(c.address), c.allowed);
  }
}

TEST(LocalPage, OnlyInsideTheResourceFolder) {
  EXPECT_EQ(localPagePath(":/", "pages/about.html"), ":/pages/about.html");
  EXPECT_EQ(localPagePath("/opt/velmora/res", "help.html"), "/opt/velmora/res/help.html");
  EXPECT_EQ(localPagePath("/opt/velmora/res/", "a/b.html"), "/opt/velmora/res/a/b.html");
  for (const char* refused : {"", "/etc/passwd", "../secret.html", "pages/../../x.html",
                              "pages/..", "~/x.html", ":/other.html", "file:x.html",
                              "javascript:alert(1)"}) {
    SCOPED_TRACE(refused);
    EXPECT_TRUE(localPagePath(":/", refused).isEmpty());
  }
}

TEST(LocalPage, InsideTheResourceFolderAfterDotSteps) {
  EXPECT_TRUE(isInsideResources(QUrl("qrc:/pages/help.html"), ":/"));
  EXPECT_TRUE(isInsideResources(QUrl::fromLocalFile("/res/pages/a.html"), "/res"));
  EXPECT_FALSE(isInsideResources(QUrl::fromLocalFile("/res/../etc/passwd"), "/res"));
  EXPECT_FALSE(isInsideResources(QUrl::fromLocalFile("/resources/a.html"), "/res"));
  EXPECT_FALSE(isInsideResources(QUrl::fromLocalFile("/etc/passwd"), ":/"));
  EXPECT_FALSE(isInsideResources(QUrl("qrc:/pages/a.html"), "/res"));
  EXPECT_FALSE(isInsideResources(QUrl("file://host/res/a.html"), "/res"));
  EXPECT_EQ(resourceBaseUrl(":/").toString(), "qrc:/");
  EXPECT_EQ(resourceBaseUrl("/res").toString(), "file:///res/");
}

TEST(ViewerRequest, EachKindGoesWhereThePolicySays) {
  using A = LinkAction;
  const struct {
    const char* url;
    bool restrictive;
    bool own;
    A action;
  } cases[] = {
      {"qrc:/pages/help.html", true, false, A::LoadInViewer},   // a link between our pages
      {"qrc:/pages/help.html", false, true, A::LoadInViewer},
      {"data:text/html;charset=UTF-8,x", true, true, A::LoadInViewer},  // page text we set
      {"data:text/html,<script>x</script>", true, false, A::Refuse},    // a page's own data link
      {"about:blank", false, true, A::LoadInViewer},
      {"https://example.com/", true, true, A::OpenOutside},   // restrictive: even its first address
      {"https://example.com/", true, false, A::OpenOutside},
      {"http://example.com/", false, false, A::LoadInViewer},  // a web viewer shows the web
      {"mailto:a@b.example", false, false, A::OpenOutside},
      {"mailto:a@b.example", true, false, A::OpenOutside},
      {"file:///etc/passwd", false, true, A::Refuse},   // outside the resources
      {"javascript:alert(1)", false, false, A::Refuse},
      {"tel://123456", true, false, A::Refuse},
      {"ftp://example.com/x", false, false, A::Refuse},
      {"waze://?q=home", true, false, A::Refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(viewerRequestAction(QUrl(c.url), c.restrictive, c.own, ":/"), c.action);
  }
  // With the resources on disk, their file addresses are our pages.
  EXPECT_EQ(viewerRequestAction(QUrl::fromLocalFile("/res/help.html"), true, false, "/res"),
            A::LoadInViewer);
  EXPECT_EQ(viewerRequestAction(QUrl::fromLocalFile("/home/u/x.html"), true, false, "/res"),
            A::Refuse);
}

TEST(ErrorText, IsEscapedBeforeGoingIntoHtml) {
  EXPECT_EQ(escapeHtml("<script>alert('x')</script> & \"y\""),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;");
  EXPECT_EQ(escapeHtml("net::ERR_CONNECTION_REFUSED"), "net::ERR_CONNECTION_REFUSED");
}

}  // namespace
