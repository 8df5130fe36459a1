#pragma once
#include <string>

#include "platform/foundation/Value.hpp"

// The authorisation an outside sign-in returned, as the settings store
// keeps it ("sinaWeiboInfo", "tencentInfo"; "wechatInfo" is set aside).
struct AuthInfoRecord {
    std::string uid;          // the user's id at the outside service
    std::string accessToken;  // never logged
    platform::Date expirationDate;

    platform::Dictionary toDictionary() const {
        return {{"uid", uid}, {"accessToken", accessToken}, {"expirationDate", expirationDate}};
    }
};
