#ifndef VELMORA_APP_SCREENS_MENU_SOCIAL_LOGIN_VIEW_H
#define VELMORA_APP_SCREENS_MENU_SOCIAL_LOGIN_VIEW_H

#include <QWidget>

#include "platform/social_login.h"

class QPushButton;
class SocialLoginView;

class SocialLoginViewDelegate {
 public:
  virtual ~SocialLoginViewDelegate() = default;
  // The provider has logged a user in and delivered the user's record.
  virtual void loginViewFetchedUserInfo(SocialLoginView* view,
                                        const platform::SocialUser& user) = 0;
};

// The social-login client's login view: one button that starts the
// provider's login, says while it waits for the browser and after a failed
// login that it can be pressed again, and after a login that it is done.
// Without a provider the button says the service is unavailable and cannot
// be pressed.
class SocialLoginView : public QWidget {
  Q_OBJECT

 public:
  // A plain view at the origin; `service` may be null (no provider).
  explicit SocialLoginView(platform::SocialLogin* service, QWidget* parent = nullptr);

  SocialLoginViewDelegate* delegate = nullptr;

  void sizeToFit();
  QPushButton* button() const { return mButton; }

 private:
  void logIn();
  void unavailable(const std::string& why);
  void setButton(const char* text, bool enabled);

  platform::SocialLogin* mService;
  QPushButton* mButton;
};

#endif
