// One OS handle with its one owner. KIND fixes the handle's type, its
// invalid value and how it is closed; reset closes what is held and takes
// the next value in one step, so a closed handle never stays behind, and
// the owner's end closes what it still holds.
#pragma once

template <typename KIND>
struct OWNED {
    using VALUE = typename KIND::VALUE;
    VALUE value = KIND::Invalid();

    OWNED() = default;
    OWNED(const OWNED&) = delete;
    OWNED& operator=(const OWNED&) = delete;
    ~OWNED() { reset(); }

    bool valid() const { return value != KIND::Invalid(); }
    void reset(VALUE next = KIND::Invalid()) {
        if (valid()) KIND::Close(value);
        value = next;
    }
    // Hands the handle on to another owner without closing it.
    VALUE release() {
        VALUE held = value;
        value = KIND::Invalid();
        return held;
    }
    // Read as the handle itself.
    operator VALUE() const { return value; }
};
