// Addresses other applications open the app with (sign-in answers of the
// QQ, Weibo and WeChat applications, the app's own links), and the same
// text through the address reader.
#include "platform/web/Url.hpp"
#include "tests/fuzz/AppStage.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::AppStage::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string address = fuzzsupport::text(data, size);
    auto& stage = fuzzsupport::AppStage::shared();
    for (const char* source : {"com.tencent.mqq", "com.sina.weibo", "com.tencent.xin", ""}) {
        (void)stage.delegate().openURL(address, source);
    }
    (void)platform::url::fromString(address);
    (void)platform::url::resolve("http://127.0.0.1/a/b", address);
    (void)platform::url::resolve(address, "../c?d#e");
    stage.settle(1);
    stage.reset();
    return 0;
}
