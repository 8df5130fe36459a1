#pragma once
#include "core/util/UniversalViewController.hpp"

// A screen with no behaviour of its own; no screen opens it.
class UserInfoViewController : public UniversalViewController {};
