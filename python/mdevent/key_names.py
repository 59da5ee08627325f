"""The identifier in an event's key name, parsed as md::Trigger::SetT3Algorithm parses it in C++.

Needs nothing but Python: the readers that do without ROOT use it to set the trigger identifier that
md::File sets on reading.

    >>> trigger_id("#OCC3#Id:17#Counters:5#")
    17
"""

__all__ = ["trigger_id"]

# std::string::npos, and the unsigned arithmetic of the C++ parser, whose wrap-arounds decide what texts
# of other shapes than a key name give.
_NPOS = (1 << 64) - 1
_SIZE_MODULUS = 1 << 64
_LONG_MIN, _LONG_MAX = -(1 << 63), (1 << 63) - 1
_C_SPACE = " \t\n\v\f\r"


def _rfind(text, char, pos):
    """std::string::rfind(char, pos): the last `char` at or before `pos`; a `pos` past the end covers
    the whole text."""
    end = len(text) if pos >= len(text) else pos + 1
    found = text.rfind(char, 0, end)
    return _NPOS if found < 0 else found


def _strtol(text):
    """The C library's strtol in base 10, as a 64-bit long: leading white space and a sign, digits up to
    the first other character, 0 without digits, and the nearest limit when the value overflows."""
    i, n = 0, len(text)
    while i < n and text[i] in _C_SPACE:
        i += 1
    sign = 1
    if i < n and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    start = i
    while i < n and "0" <= text[i] <= "9":
        i += 1
    if i == start:
        return 0
    value = sign * int(text[start:i])
    return max(_LONG_MIN, min(_LONG_MAX, value))


def trigger_id(text):
    """The trigger identifier md::Trigger derives from an algorithm text (for a key name, the event
    identifier the writer put into it): the number between the last ':' and the next-to-last '#', read
    as strtol reads it, as a signed 32-bit integer (md::Trigger::GetId)."""
    last = _rfind(text, "#", _NPOS)
    hash_before = _rfind(text, "#", (last - 1) % _SIZE_MODULUS)
    colon = _rfind(text, ":", (hash_before - 1) % _SIZE_MODULUS)
    start = (colon + 1) % _SIZE_MODULUS
    length = (hash_before - 1 - colon) % _SIZE_MODULUS
    low = _strtol(text[start:start + length]) & 0xFFFFFFFF
    return low - (1 << 32) if low >= 1 << 31 else low
