// Text: typing into a field and pressing its return key.
#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/ui/TextField.hpp"

namespace ui = platform::ui;
using namespace command_words;

namespace {

// The text field a command names by number or by what it reads; none
// (after failing the command) when there is none.
std::shared_ptr<ui::TextField> namedField(DriverCall& call) {
    auto& w = call.w;
    std::string error;
    const ui::OutlineItem* item = nullptr;
    if (w.size() >= 2 && wholeNumber(w[1]) < 0) {
        // A field whose text reads so comes before any label or row that does.
        for (auto& candidate : call.outline.items())
            if (!item && candidate.kind == ui::OutlineItem::Kind::TextField && candidate.text == w[1])
                item = &candidate;
        if (!item) item = call.outline.find(w[1]);
        if (!item) error = "nothing on the screen reads \"" + w[1] + "\"";
    } else {
        item = call.itemArg(1, error);
    }
    if (!item) {
        call.fail(error);
        return nullptr;
    }
    auto field = std::dynamic_pointer_cast<ui::TextField>(item->view);
    if (!field || item->kind != ui::OutlineItem::Kind::TextField) {
        call.fail("[" + w[1] + "] is not a text field");
        return nullptr;
    }
    return field;
}

}  // namespace

namespace text_commands {

void type(DriverCall& call) {
    auto field = namedField(call);
    if (!field) return;
    if (call.cmd() == "type") {
        std::string text = restAfter(call.line, 2);
        if (text.empty()) return call.fail("type needs a text");
        if (!field->isFirstResponder() && !field->becomeFirstResponder())
            return call.fail("the field does not take the keyboard");
        call.acted(field->typeText(text), "the field refused the text");
    } else {
        if (!field->isFirstResponder() && !field->becomeFirstResponder())
            return call.fail("the field does not take the keyboard");
        field->pressReturn();
        call.acted(true, "");
    }
}

// Empties a field as a person would: select all, delete.
void clear(DriverCall& call) {
    if (call.w.size() != 2) return call.fail("clear needs one text field (a number or \"its text\")");
    auto field = namedField(call);
    if (!field) return;
    if (!field->isFirstResponder() && !field->becomeFirstResponder())
        return call.fail("the field does not take the keyboard");
    field->clearText();
    call.acted(field->text().empty(), "the field refused to be emptied");
}

}  // namespace text_commands
