// The serial connection: the port record's life, opening, configuring and
// closing the port, the receive thread and the byte transmitter. One
// interface; the backend (Win32 communications API or POSIX termios) is
// picked by the build.
#pragma once

#include <cstdint>

#include "serial/ttyinfo.h"

// Allocates a zero-filled record with its initial values, the backend's
// share (completion events or the wake-up pipe) and its label font, and
// stores its address in *record. 1 on success; -1 when memory or the
// backend's share could not be had (nothing left behind). Written once
// (port.cpp) for every backend.
int InitPortRecord(TTYINFO** record);

// Closes the port when it is open, releases the backend's share and the
// font, then the record. 1; 0 for a null record.
int FreePortRecord(TTYINFO* tty);

// Replaces display_font with a font made from log_font (none on POSIX).
// 1; 0 for null or a record without the backend's share.
int MakeDisplayFont(TTYINFO* tty);

// Opens device_prefix and port_number ("COM3"; device_path instead when it
// is set; /dev/ttyS<n-1> on POSIX), applies the time-outs and line
// settings, starts the receive thread and raises DTR. false leaves the
// record idle and `connected` false. Applied to a connected record it
// changes nothing and returns false.
bool OpenPort(TTYINFO* tty);

// Brings speed, framing and flow control of the record to the open port.
bool ApplyPortSettings(TTYINFO* tty);

// Ends the receive thread (waiting for its last access), lowers DTR, purges
// and closes the port. 1; 0 for a null record; an idle record is left alone.
int ClosePort(TTYINFO* tty);

// Receive thread body: 1 after a normal end, 0 when it could not start its work.
uint32_t ReceiveLoop(TTYINFO* tty);

// Reads at most `max` of the bytes already queued at the port.
uint32_t ReadQueuedBytes(TTYINFO* tty, uint8_t* dest, uint32_t max);

// Returns once the bytes written so far have left the port (POSIX: the
// driver's output queue is empty, then tcdrain for the UART's own FIFO;
// Win32: FlushFileBuffers, with no write left pending by TransmitByte).
// Bounded: a line held by flow control is given up after the queue's wire
// time and a second more. A pseudo-terminal has no output queue to watch:
// it returns at once there. 1; 0 without an open port.
int DrainPort(TTYINFO* tty);

// Writes one byte, giving up after 1000 ms. 1 whenever there is a record
// (also when the byte was lost); 0 for null.
int TransmitByte(TTYINFO* tty, uint8_t byte);

// 1 when the byte was handed to TransmitByte; 0 without a record or when
// the record is not connected.
int SendByte(TTYINFO* tty, uint8_t byte);

// Sends a run of bytes one by one. 1 when all were handed over (also for
// length 0); 0 at the first byte SendByte refused, the rest unsent.
int SendBytes(TTYINFO* tty, const uint8_t* bytes, int length);
