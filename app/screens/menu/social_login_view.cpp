#include "app/screens/menu/social_login_view.h"

#include <QPointer>
#include <QPushButton>

#include "platform/log.h"

namespace {

const char* const kUnavailable = "Login service unavailable";
const char* const kLogIn = "Log in";
const char* const kWaiting = "Waiting for the browser";
const char* const kFailed = "Login failed: try again";

}  // namespace

SocialLoginView::SocialLoginView(platform::SocialLogin* service, QWidget* parent)
    : QWidget(parent), mService(service), mButton(new QPushButton(this)) {
  setObjectName("loginView");
  mButton->setObjectName("loginButton");
  mButton->setStyleSheet(
      "QPushButton { color: white; background: #3b5998; border: 1px solid #29487d;"
      " border-radius: 5px; font-weight: bold; font-size: 14px; padding: 8px 16px; }"
      "QPushButton:disabled { background: #5d6470; border-color: #474d57; color: #d5d9df; }");
  if (mService && mService->available()) {
    mButton->setText(kLogIn);
  } else {
    mButton->setText(kUnavailable);
    mButton->setEnabled(false);
  }
  connect(mButton, &QPushButton::clicked, this, &SocialLoginView::logIn);
  sizeToFit();
}

void SocialLoginView::sizeToFit() {
  mButton->adjustSize();
  mButton->move(0, 0);
  resize(mButton->size());
}

void SocialLoginView::unavailable(const std::string& why) {
  platform::logLine("social login: %s", why.c_str());
  mButton->setText(kUnavailable);
  mButton->setEnabled(false);
  sizeToFit();
}

void SocialLoginView::setButton(const char* text, bool enabled) {
  mButton->setText(text);
  mButton->setEnabled(enabled);
  sizeToFit();
}

void SocialLoginView::logIn() {
  if (!mService) return unavailable("no login service");
  QPointer<SocialLoginView> self(this);
  std::string why;
  const bool started = mService->logIn(
      [self](const platform::SocialUser& user) {
        if (!self) return;
        self->setButton("Logged in", false);
        if (self->delegate) self->delegate->loginViewFetchedUserInfo(self, user);
      },
      // A failed login stores nothing (the client logged why); the button
      // offers another try.
      [self](const std::string&) {
        if (self) self->setButton(kFailed, true);
      },
      why);
  if (!started) return unavailable(why);
  // Pressed again while the browser is open, it starts over (a closed
  // browser window would otherwise leave nothing to press).
  setButton(kWaiting, true);
}
