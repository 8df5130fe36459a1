#pragma once
#include "platform/ui/ViewController.hpp"

// Stands for the sign-in screen until the real one registers itself under
// "LoginViewController": a plain screen with its title.
class LoginPlaceholderViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kStoryboardIdentifier = "LoginViewController";
    LoginPlaceholderViewController() { setTitle("登录"); }
};
