/*
 * Renders the scanned serial ports for the `ports` command, as text lines or a JSON array; AddWord
 * joins only non-empty words, so missing details leave no stray gaps.
 */
#include "cli/port_list_format.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

void AddWord(std::string* line, const std::string& word, const char* gap) {
    if (word.empty()) return;
    // The gap goes only between words: an empty line takes the word alone.
    if (!line->empty()) *line += gap;
    *line += word;
}

}  // namespace

std::string PortListText(const std::vector<PORT_ENTRY>& ports) {
    std::string text;
    for (const PORT_ENTRY& p : ports) {
        std::string line = p.path;
        for (const std::string& id : p.by_id) AddWord(&line, id, "  ");
        if (p.usb) {
            // The USB part is built on its own with single blanks inside, then joined to the line
            // with two; empty manufacturer and product leave just vendor:product.
            std::string usb = p.usb->vendor_id + ":" + p.usb->product_id;
            AddWord(&usb, p.usb->manufacturer, " ");
            AddWord(&usb, p.usb->product, " ");
            // The serial is labelled, and left out entirely when empty.
            if (!p.usb->serial.empty()) AddWord(&usb, "serial " + p.usb->serial, " ");
            AddWord(&line, usb, "  ");
        }
        AddWord(&line, p.system_name, "  ");
        text += line + "\n";
    }
    return text;
}

std::string PortListJson(const std::vector<PORT_ENTRY>& ports) {
    // ordered_json keeps each object's keys in the order they are set.
    json list = json::array();
    for (const PORT_ENTRY& p : ports) {
        json o;
        o["name"] = p.name;
        o["path"] = p.path;
        o["by_id"] = p.by_id;
        if (p.usb) {
            o["usb"] = json{{"vendor_id", p.usb->vendor_id},
                            {"product_id", p.usb->product_id},
                            {"manufacturer", p.usb->manufacturer},
                            {"product", p.usb->product},
                            {"serial", p.usb->serial}};
        } else {
            o["usb"] = nullptr;
        }
        if (!p.system_name.empty()) o["system_name"] = p.system_name;
        list.push_back(o);
    }
    // Compact output with no indentation; invalid UTF-8 in any text is replaced rather than making
    // dump throw.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}
