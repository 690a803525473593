/*
 * Checks the two renderings of a port list, kept in the given order. PortListText writes one line
 * per port: the path, then the by-id links, the USB identity and the system name, separated by two
 * spaces. PortListJson writes an array of objects, with an empty by_id list and a null usb where a
 * port has none.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/port_list_format.h"

namespace {

std::vector<PORT_ENTRY> Sample() {
    PORT_ENTRY usb;
    usb.name = "ttyUSB0";
    usb.path = "/dev/ttyUSB0";
    usb.by_id = {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"};
    usb.usb = USB_IDENTITY{"0403", "6001", "FTDI", "FT232R USB UART", "A1B2C3"};
    PORT_ENTRY plain;
    plain.name = "ttyS0";
    plain.path = "/dev/ttyS0";
    PORT_ENTRY com;
    com.name = "COM3";
    com.path = "COM3";
    com.system_name = "\\Device\\Serial2";
    // The list is returned in the order plain, USB, COM, which both outputs must keep.
    return {plain, usb, com};
}

}  // namespace

TEST(PortListFormat, TextOneLinePerPort) {
    EXPECT_EQ(PortListText(Sample()),
              "/dev/ttyS0\n"
              "/dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0  "
              "0403:6001 FTDI FT232R USB UART serial A1B2C3\n"
              "COM3  \\Device\\Serial2\n");
    // An empty list gives empty text, and in JSON an empty array.
    EXPECT_EQ(PortListText({}), "");
}

TEST(PortListFormat, Json) {
    const nlohmann::json list = nlohmann::json::parse(PortListJson(Sample()));
    ASSERT_EQ(list.size(), 3u);
    // A port with no USB identity and no by-id links still carries both keys, as [] and null.
    EXPECT_EQ(list[0], nlohmann::json::parse(R"({"name":"ttyS0","path":"/dev/ttyS0","by_id":[],"usb":null})"));
    EXPECT_EQ(list[1]["usb"], nlohmann::json::parse(R"({"vendor_id":"0403","product_id":"6001","manufacturer":"FTDI",
                                                        "product":"FT232R USB UART","serial":"A1B2C3"})"));
    EXPECT_EQ(list[1]["by_id"][0], "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    EXPECT_EQ(list[2]["system_name"], "\\Device\\Serial2");
    EXPECT_EQ(nlohmann::json::parse(PortListJson({})), nlohmann::json::array());
}
