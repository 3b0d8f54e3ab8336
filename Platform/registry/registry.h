// The settings registry: a Reg*-shaped API with the registry's error codes and value types.
//
// HKEY_CURRENT_USER lives in the SQLite database "registry.db" in the config directory
// (ConfigDirectory()). Every thread uses its own connection; the database runs in WAL mode with a
// busy timeout, so readers and writers in several threads and processes may work at once. A
// process made by fork() should exec before it uses the registry (SQLite keeps per-process lock
// state that a forked child inherits wrongly).
//
// HKEY_LOCAL_MACHINE holds one read-only key, HARDWARE\DEVICEMAP\SERIALCOMM, answered from the
// machine's serial devices: one REG_SZ value per port, named by its device path, whose data are
// the port name the serial layer opens ("COM1" for /dev/ttyS0, otherwise the device path) with a
// terminating zero, as the serial drivers store them. The
// environment variable ZORVIK_SERIAL_PORTS (device paths separated by ':') replaces the device
// enumeration, for tests.
//
// Key paths are separated by backslashes; key and value names compare without regard to ASCII
// case. Names and text data are CP1252 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik {

using LONG = int32_t;
using DWORD = uint32_t;
using REGSAM = uint32_t;

// An open key; the predefined roots are fixed values that need no closing.
using HKEY = struct RegistryKey*;
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));

// Error codes, with the values of the Windows registry.
enum : LONG {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_CANTOPEN = 1011,  // the registry database cannot be opened
    ERROR_CANTREAD = 1012,  // reading the registry database failed
    ERROR_CANTWRITE = 1013, // writing the registry database failed
    ERROR_KEY_DELETED = 1018,
};

// Value types.
enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// Access rights.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// Dispositions of RegCreateKeyEx.
enum : DWORD {
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// Opens SUBKEY (empty or null: KEY itself) below KEY. ERROR_FILE_NOT_FOUND when it does not
// exist, ERROR_CANTOPEN when the database cannot be opened.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM sam, HKEY* result);

// Opens SUBKEY below KEY, creating it and any missing parents. DISPOSITION (optional) tells
// whether the key was created or already existed.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* className,
                    DWORD options, REGSAM sam, const void* security, HKEY* result,
                    DWORD* disposition);

// Closes a key opened by RegOpenKeyEx or RegCreateKeyEx; the predefined roots are ignored.
LONG RegCloseKey(HKEY key);

// Reads value NAME (empty or null: the unnamed value). TYPE, DATA and SIZE are optional. On entry
// *SIZE is the size of DATA; on return it holds the value's size. A DATA too small for the value
// gives ERROR_MORE_DATA; DATA null with SIZE set asks only the size.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, uint8_t* data,
                     DWORD* size);

// Writes value NAME (empty or null: the unnamed value) with TYPE and SIZE bytes of DATA. The data
// are stored as given (a REG_SZ without a terminating zero stays without one).
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const uint8_t* data,
                   DWORD size);

// Deletes value NAME; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegDeleteValue(HKEY key, const char* name);

// Deletes the key SUBKEY below KEY with all its values; it must have no subkeys
// (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY key, const char* subKey);

// The INDEX-th value of KEY, in the order of their names (the unnamed value first).
// *NAMESIZE is the size of NAME in characters including the terminating zero on entry and the
// name's length without it on return; TYPE, DATA and DATASIZE are optional as for
// RegQueryValueEx. ERROR_NO_MORE_ITEMS after the last value.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                  uint8_t* data, DWORD* dataSize);

// The name of the INDEX-th subkey of KEY, in the order of their names; sizes as for RegEnumValue.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                  char* className, DWORD* classSize, void* lastWriteTime);

// Counts of KEY's subkeys and values, the longest subkey name, value name (characters, without
// the terminating zero) and value data (bytes). Every output is optional.
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen);

inline constexpr const char* kRegistryFileName = "registry.db";
// Environment variable that replaces the serial device enumeration.
inline constexpr const char* kEnvSerialPorts = "ZORVIK_SERIAL_PORTS";

// Full path of the database of HKEY_CURRENT_USER (in ConfigDirectory()).
std::string RegistryDatabasePath();

} // namespace zorvik
