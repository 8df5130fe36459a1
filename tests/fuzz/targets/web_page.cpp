// Web pages (the video pages the player reads its address from) through
// the decoder, the HTML parser and the two page scripts the app runs.
#include "platform/web/HtmlDocument.hpp"
#include "platform/web/PageScript.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fuzzsupport::text(data, size);
    for (const char* type : {"text/html", "text/html; charset=gb2312", "text/html; charset=bogus"}) {
        std::string page = platform::HtmlDocument::decodeToUtf8(bytes, type);
        auto doc = platform::HtmlDocument::parse(page);
        (void)platform::evaluatePageScript("document.title", doc, "http://127.0.0.1/p/v.html");
        for (const char* tag : {"video", "source", "img"}) {
            (void)platform::evaluatePageScript(std::string("document.getElementsByTagName('") + tag + "')[0].src;",
                                               doc, "http://127.0.0.1/pages/video/1.html");
        }
        // The page's own text in the script's tag slot and as the page's address.
        (void)platform::evaluatePageScript("document.getElementsByTagName('" + bytes.substr(0, 16) + "')[0].src;", doc,
                                           bytes.substr(0, 64));
    }
    return 0;
}
