// The soak's one door into the tool's core: the headless host, the port
// record on the real POSIX backend, the window's commands and its timer
// ticks. Nothing else in tools/soak includes a header of the core, so a
// change of the core's interface is met here alone.
//
// Threads: every call runs on the soak's main thread, which plays the
// window's thread; the port's receive thread is the core's own.
#pragma once

#include <cstdint>
#include <string>

struct CORE_STATE {
    int32_t file_offset;  // image bytes accepted so far
    int32_t file_size;
    int32_t chunk_size;   // data bytes per write packet
    int32_t fail_count;
    int32_t total_fail;
};

// The window's start-up state, the port record pointed at `device_path`
// at `rate` bit/s. false when the record could not be had.
bool CoreOpen(const std::string& device_path, uint32_t rate);
// Closes the port and releases the record.
void CoreClose();

void CoreCapture();  // button "Capture"
// "Find Enc File" choosing `image_path`, the Data Size typed, "Firmware
// Upgrade". true when a run started (the timer runs).
bool CoreStartUpgrade(const std::string& image_path, int data_size);
void CoreContinue();  // Operation > Continue Fw Upgrade

bool CoreRunning();  // the sequencer's timer runs
void CoreTick();     // one tick of the sequencer's timer
// After a run that did not stop by itself: timer stopped, port closed.
void CoreForceStop();

std::string CoreDebugText();
std::string CoreRecvText();
CORE_STATE CoreState();
// The byte that fills the last packet of an image.
uint8_t CoreFiller();
