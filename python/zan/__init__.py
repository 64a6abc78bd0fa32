"""libzanrt's C interface for Python 3, over ctypes, without the C headers.

The module carries the layout part of zanlib.exe's interface it was built against (zan/_layout.py,
written in when the module was built: the text and its identifier, the one the C headers give as
ZANLIB_BUILD_ID), and its ctypes structures are made from the same layouts. bind() passes that
identifier to the binding, which refuses a zanlib.exe of any other layout, and checks each routine
the program names by its signature there, before the program runs:

    import zan
    library = zan.bind("mygame", {"BACC": zan.SIG_FLOAT})
    zan.seed_random(1989)
    zan.headless_new(b"50\\rnn")
    credit = library.routine("BACC").call_float(500)

A call that fails raises zan.Error, whose status is the C interface's and whose message is the
library's (zan_last_error).
"""
import ctypes
import hashlib

from zan import _layout

OK = 0
TRUNCATED = 1
INPUT_CLOSED = 2
CANNOT_RUN = 3
RUNTIME_ERROR = 4
PROGRAM_ENDED = 5
INVALID_ARGUMENT = 6

SIG_NONE = 0
SIG_FLOAT = 1
SIG_REGISTERS = 2
SIG_REGISTERS_X = 3
SIG_ADDRESS = 4
SIG_INT16 = 5

# The identifier of the layout this module was built with: the first 128 bits of the SHA-256 of
# the layout text, as the build makes it. A text that does not hash to it is a damaged module.
LAYOUT_ID = _layout.LAYOUT_ID
if hashlib.sha256(_layout.LAYOUT.encode("ascii")).hexdigest()[:32] != LAYOUT_ID:
    raise ImportError("zan: the module's layout text is not the layout " + LAYOUT_ID)


class Error(Exception):
    """A call of libzanrt that returned a failure: status and message."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def _structure(name):
    """The ctypes structure of NAME from its layout line ("struct NAME size S align A: m@o ..."),
    each member a signed integer as wide as the gap to the next one."""
    widths = {1: ctypes.c_int8, 2: ctypes.c_int16, 4: ctypes.c_int32, 8: ctypes.c_int64}
    for line in _layout.LAYOUT.splitlines():
        words = line.split()
        if words[:2] != ["struct", name]:
            continue
        size = int(words[3])
        members = [(m.split("@")[0], int(m.split("@")[1])) for m in words[6:]]
        ends = [offset for _, offset in members[1:]] + [size]
        fields = []
        for (member, offset), end in zip(members, ends):
            if end - offset not in widths:
                raise ImportError("zan: no ctypes type for %s.%s of %d bytes" % (name, member, end - offset))
            fields.append((member, widths[end - offset]))
        made = type(name, (ctypes.Structure,), {"_fields_": fields})
        if ctypes.sizeof(made) != size or any(getattr(made, m).offset != o for m, o in members):
            raise ImportError("zan: ctypes does not lay out %s as the layout gives it" % name)
        return made
    raise ImportError("zan: the layout has no structure " + name)


Registers = _structure("Registers")
RegistersX = _structure("RegistersX")

_rt = ctypes.CDLL("libzanrt.so.1")
_rt.zan_last_error.restype = ctypes.c_char_p
_rt.zan_last_error.argtypes = []
_rt.zan_bind_zanlib.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                                ctypes.POINTER(ctypes.c_void_p)]
_rt.zan_find_routine.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                 ctypes.POINTER(ctypes.c_void_p)]
_rt.zan_release.argtypes = [ctypes.c_void_p]
_rt.zan_call_none.argtypes = [ctypes.c_void_p]
_rt.zan_call_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float)]
_rt.zan_call_int16.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16)]
_rt.zan_call_registers.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16),
                                   ctypes.POINTER(Registers), ctypes.POINTER(Registers)]
_rt.zan_call_registers_x.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int16),
                                     ctypes.POINTER(RegistersX), ctypes.POINTER(RegistersX)]
_rt.zan_call_address.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32),
                                 ctypes.POINTER(ctypes.c_int16), ctypes.POINTER(ctypes.c_int16)]
_rt.zan_seed_random.argtypes = [ctypes.c_uint64]
_rt.zan_headless_new.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
_rt.zan_screen_row.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                               ctypes.POINTER(ctypes.c_size_t)]


def _check(status):
    if status != OK:
        raise Error(status, _rt.zan_last_error().decode("cp437"))


class Routine:
    """A routine found by bind, checked to have the signature named there."""

    def __init__(self, name, handle):
        self.name = name
        self._handle = handle

    def call_none(self):
        _check(_rt.zan_call_none(self._handle))

    def call_float(self, value):
        """Calls the routine with the float (BACC's credit) and returns it as the routine left it;
        on a failure Error.value holds what it left."""
        number = ctypes.c_float(value)
        status = _rt.zan_call_float(self._handle, ctypes.byref(number))
        if status != OK:
            error = Error(status, _rt.zan_last_error().decode("cp437"))
            error.value = number.value
            raise error
        return number.value

    def call_int16(self, value):
        number = ctypes.c_int16(value)
        _check(_rt.zan_call_int16(self._handle, ctypes.byref(number)))
        return number.value

    def call_registers(self, interrupt_number, registers):
        """INT86: returns the registers out."""
        number = ctypes.c_int16(interrupt_number)
        out = Registers()
        _check(_rt.zan_call_registers(self._handle, ctypes.byref(number), ctypes.byref(registers),
                                      ctypes.byref(out)))
        return out

    def call_registers_x(self, interrupt_number, registers):
        """INT86X: returns the extended registers out."""
        number = ctypes.c_int16(interrupt_number)
        out = RegistersX()
        _check(_rt.zan_call_registers_x(self._handle, ctypes.byref(number), ctypes.byref(registers),
                                        ctypes.byref(out)))
        return out

    def call_address(self, address, segment, offset):
        """PTR86: returns (address, segment, offset) as the routine left them."""
        values = ctypes.c_int32(address), ctypes.c_int16(segment), ctypes.c_int16(offset)
        _check(_rt.zan_call_address(self._handle, *(ctypes.byref(v) for v in values)))
        return tuple(v.value for v in values)


class Library:
    """zanlib.exe, bound with this module's layout, and the routines the program named."""

    def __init__(self, handle, routines):
        self._handle = handle
        self._routines = routines

    def routine(self, name):
        """A routine named at bind (KeyError for any other: bind checks every one it uses)."""
        return self._routines[name]

    def release(self):
        if self._handle is not None:
            handle, self._handle = self._handle, None
            _check(_rt.zan_release(handle))


def bind(program, routines):
    """Binds zanlib.exe for PROGRAM (the name in its questions and messages) as a C program built
    against this layout binds it, then finds each routine of ROUTINES (name: SIG_*) by its name
    and signature; a library of another layout, or without one of them or with it under another
    signature, raises Error (CANNOT_RUN) naming why."""
    name = program.encode("cp437")
    handle = ctypes.c_void_p()
    _check(_rt.zan_bind_zanlib(name, len(name), LAYOUT_ID.encode("ascii"), len(LAYOUT_ID),
                               ctypes.byref(handle)))
    library = Library(handle, {})
    try:
        for routine, signature in routines.items():
            text = routine.encode("cp437")
            found = ctypes.c_void_p()
            _check(_rt.zan_find_routine(handle, text, len(text), signature, ctypes.byref(found)))
            library._routines[routine] = Routine(routine, found)
    except BaseException:
        library.release()
        raise
    return library


def seed_random(seed):
    _check(_rt.zan_seed_random(seed))


def headless_new(keys):
    """A headless console that types KEYS (bytes, each one key) and then reports input closed."""
    _check(_rt.zan_headless_new(keys, len(keys)))


def screen_row(row):
    """Row ROW (1-25) of the screen as text, its codes read as code page 437."""
    buffer = ctypes.create_string_buffer(80)
    length = ctypes.c_size_t()
    _check(_rt.zan_screen_row(row, buffer, len(buffer), ctypes.byref(length)))
    return buffer.raw[:length.value].decode("cp437")
