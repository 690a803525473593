#!/usr/bin/env python3
"""Writes the seeds of fuzz_eval (the input layout is described at the top
of fuzz_eval.cpp): one well-formed answer per evaluator, the short and
odd ones next to them, and raw copies whose counts disagree with their
bytes. Usage: tests/fuzz/make_eval_seeds.py tests/fuzz/seeds_eval"""
import os
import struct
import sys

# Positions in kPicks of fuzz_eval.cpp.
UPGRADE, ONE_WRITE, ATTRIBUTES, BL_CRC, READ_FLASH, READ_EEPROM = range(6)
CAPTURE, RAW_RESET, RESET_CMD, RESET_RSVP, APP_RESET, GO, WRITE_PACKET = range(6, 13)
INTAKE, RAW = 0, 1


def crc16(text):
    crc = 0
    for b in text:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1020) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def answer(data, kind="83"):
    """LF, Src, Dest, Type, Rdr, data, two covered characters, CRC, CR."""
    text = ("01" "1234567" + kind + "00" + data + "01").encode()
    return b"\n" + text + b"%04X" % crc16(text) + b"\r"


def seed(pick, route, count, answer_bytes, eval_len=0, read_remain=0, read_addr=0,
         file_offset=0, file_size=0, chunk_size=20, expect_seq=1, write_seq=0,
         fail_count=0, total_fail=0):
    head = struct.pack("<BBiiiIiiiiBBB", pick, route, count, eval_len, read_remain, read_addr,
                       file_offset, file_size, chunk_size, expect_seq, write_seq, fail_count, total_fail)
    return head + answer_bytes


SEEDS = {
    "upgrade_ack": seed(UPGRADE, INTAKE, 100, answer("05"), file_offset=40, file_size=100, expect_seq=5, write_seq=5),
    "upgrade_last_ack": seed(UPGRADE, INTAKE, 100, answer("02"), file_offset=80, file_size=100, expect_seq=2, write_seq=2),
    "upgrade_seq_mismatch": seed(UPGRADE, INTAKE, 100, answer("26", "85"), file_size=1000),
    "upgrade_error_code": seed(UPGRADE, INTAKE, 100, answer("07", "85"), file_size=1000, fail_count=4),
    "upgrade_no_answer": seed(UPGRADE, INTAKE, 100, b"", file_size=1000, fail_count=4, total_fail=10),
    "upgrade_offset_near_limit": seed(UPGRADE, INTAKE, 100, answer("01"), file_offset=0x7FFFFFF0,
                                      file_size=0x7FFFFFFF, chunk_size=256, expect_seq=1),
    "one_write": seed(ONE_WRITE, INTAKE, 100, answer("00")),
    "attributes": seed(ATTRIBUTES, INTAKE, 100, answer("01000203" "0A")),
    "attributes_short": seed(ATTRIBUTES, INTAKE, 100, b"\n0112345678300"),
    "bl_crc": seed(BL_CRC, INTAKE, 100, answer("ABCD")),
    "flash_piece": seed(READ_FLASH, INTAKE, 100, answer("00" * 16), read_remain=64, read_addr=0x2000),
    "flash_error_report": seed(READ_FLASH, INTAKE, 100, answer("28", "85"), read_remain=64),
    "eeprom_read": seed(READ_EEPROM, INTAKE, 100, answer("0003AABBCC")),
    "eeprom_read_seven": seed(READ_EEPROM, INTAKE, 100, answer("0007" + "11" * 7)),
    "eeprom_read_cut": seed(READ_EEPROM, INTAKE, 100, answer("0007" + "11" * 7)[:22]),
    "capture": seed(CAPTURE, INTAKE, 100, answer("")),
    "raw_reset": seed(RAW_RESET, INTAKE, 100, answer("")),
    "reset_request": seed(RESET_CMD, INTAKE, 100, answer("")),
    "reset_rsvp": seed(RESET_RSVP, INTAKE, 100, answer("")),
    "app_reset": seed(APP_RESET, INTAKE, 100, b"\x00"),
    "go": seed(GO, INTAKE, 100, answer("")),
    "write_packet_lowercase": seed(WRITE_PACKET, INTAKE, 100, answer("0a"), expect_seq=10),
    "long_stream": seed(UPGRADE, INTAKE, 200, bytes(range(256)), file_size=1000),
    "raw_count_beyond": seed(ATTRIBUTES, RAW, 100000, answer("01000203" "0A"), eval_len=63),
    "raw_count_negative": seed(READ_EEPROM, RAW, -5, answer("0007" + "11" * 7), eval_len=-1),
    "raw_bl_crc": seed(BL_CRC, RAW, 0x7FFFFFFF, answer("ABCD"), eval_len=25),
    "raw_write_packet": seed(WRITE_PACKET, RAW, 19, answer("26", "85"), eval_len=19),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "seeds_eval"
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
