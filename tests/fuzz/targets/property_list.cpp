// Property lists as the app finds them on disk at a start: the settings
// file (with the stored user) and the defaults file.
#include <fstream>

#include "core/store/AppConfig.hpp"
#include "core/store/UserModel.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::appHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fuzzsupport::text(data, size);
    if (auto v = platform::plist::parse(bytes)) (void)platform::plist::toXml(*v);
    fuzzsupport::restartApp();
    for (const std::filesystem::path& file : {AppConfig::settingsPath(), platform::UserDefaults::standard().path()}) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    fuzzsupport::restartApp();
    (void)AppConfig::sharedInstance().boolForKey("isSaleing");
    UserModel::sharedUser().readUserInfoFromPlist();
    (void)UserModel::sharedUser().uid();
    (void)platform::UserDefaults::standard().objectForKey("fuzz");
    return 0;
}
