"""The headers, sections, imports and resources of a PE file (a Windows .exe
or .dll), read with the standard library alone, for the checks and reports
that look into the programs the build makes without running them.

The layout is Microsoft's "PE Format" (PE/COFF) documentation:

- the MS-DOS stub starts with "MZ"; the 32-bit value at 0x3C (e_lfanew) is
  the file offset of the signature "PE\\0\\0";
- the COFF file header follows the signature (20 bytes): Machine,
  NumberOfSections, TimeDateStamp, PointerToSymbolTable, NumberOfSymbols,
  SizeOfOptionalHeader, Characteristics;
- the optional header follows it. Its Magic tells PE32 (0x10B) from PE32+
  (0x20B); ImageBase is at 28 (4 bytes) in PE32 and at 24 (8 bytes) in
  PE32+; Subsystem at 68 and DllCharacteristics at 70 in both;
  NumberOfRvaAndSizes just before the data directories, which start at 96
  (PE32) or 112 (PE32+), 8 bytes each (RVA, size);
- the section table follows the optional header: 40 bytes a section, Name
  (8 bytes, NUL-padded), VirtualSize, VirtualAddress, SizeOfRawData,
  PointerToRawData, ...

Import descriptors (20 bytes, Name at 12), delay-load descriptors (32
bytes: Attributes, DllNameRVA, ...) and the three-level resource directory
(type, name, language) are read as that page describes them in ".idata",
"Delay-Load Import Tables" and ".rsrc". Anything that points outside the
file raises ValueError or struct.error.
"""
import collections
import struct

PE32, PE32_PLUS = 0x10B, 0x20B
MACHINE_I386, MACHINE_AMD64 = 0x14C, 0x8664

# Data directory indices.
DIR_IMPORT, DIR_RESOURCE, DIR_BASERELOC, DIR_DELAY_IMPORT = 1, 2, 5, 13

# Resource types (winuser.h RT_*).
RT_ICON, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 6, 14, 16, 24

Section = collections.namedtuple(
    "Section", "name virtual_size virtual_address raw_size raw_pointer")

_COFF_HEADER = "<HHIIIHH"
_SECTION_HEADER = "<8sIIII"
_SECTION_HEADER_BYTES = 40


class PeFile:
    """One PE file: machine, characteristics, magic, image base, subsystem,
    DLL characteristics, data directories and sections as its headers give
    them, and the readers of what those point to."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, count, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from(_COFF_HEADER, data, pe + 4)
        opt = pe + 24
        (self.magic,) = struct.unpack_from("<H", data, opt)
        if self.magic not in (PE32, PE32_PLUS):
            raise ValueError("optional header magic 0x%x" % self.magic)
        pe32 = self.magic == PE32
        (self.image_base,) = struct.unpack_from("<I" if pe32 else "<Q", data,
                                                opt + (28 if pe32 else 24))
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        directories = opt + (96 if pe32 else 112)
        (listed,) = struct.unpack_from("<I", data, directories - 4)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(min(listed, 16))]
        table = opt + optional_size
        self.sections = []
        for i in range(count):
            name, vsize, vaddr, raw_size, raw_ptr = struct.unpack_from(
                _SECTION_HEADER, data, table + _SECTION_HEADER_BYTES * i)
            self.sections.append(Section(name.rstrip(b"\0").decode("ascii", "replace"),
                                         vsize, vaddr, raw_size, raw_ptr))

    @property
    def bits(self):
        return 32 if self.magic == PE32 else 64

    def directory(self, index):
        """(RVA, size) of a data directory; (0, 0) when the header lists
        fewer."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        """The file offset of an RVA that lies in a section's file data."""
        for section in self.sections:
            start = section.virtual_address
            span = max(section.virtual_size, section.raw_size)
            if start <= rva < start + span and rva - start < section.raw_size:
                return section.raw_pointer + rva - start
        raise ValueError("RVA 0x%x lies in no section's file data" % rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def cstring(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def imports(self):
        """The DLL names of the import directory, in table order."""
        rva, size = self.directory(DIR_IMPORT)
        names = []
        # 20-byte descriptors up to an all-zero one or the directory's end.
        for entry in range(rva, rva + size - 19 if rva else 0, 20):
            if not any(self.u32(entry + k) for k in (0, 4, 8, 12, 16)):
                break
            names.append(self.cstring(self.u32(entry + 12)))  # Name
        return names

    def delay_imports(self):
        """The DLL names of the delay-load directory (none if absent)."""
        rva, size = self.directory(DIR_DELAY_IMPORT)
        names = []
        # 32-byte descriptors up to one with no DLL name or the directory's end.
        for entry in range(rva, rva + size - 31 if rva else 0, 32):
            attributes, name = self.u32(entry), self.u32(entry + 4)
            if not name:
                break
            # Attribute bit 0 clear: the old form, with VAs in place of RVAs.
            names.append(self.cstring(name if attributes & 1 else name - self.image_base))
        return names

    def resources(self):
        """{(type, name): [(language, bytes)]} from the three-level resource
        tree; a type or name given as a string is that string."""
        rva, size = self.directory(DIR_RESOURCE)
        if not rva or not size:
            return {}
        base = self.offset(rva)
        data = self.data

        def entries(offset):
            # IMAGE_RESOURCE_DIRECTORY: 16 bytes, NumberOfNamedEntries and
            # NumberOfIdEntries at 12; then 8-byte entries (name or id,
            # offset of the data entry or, high bit set, of a subdirectory).
            named, ids = struct.unpack_from("<HH", data, base + offset + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
                if key & 0x80000000:
                    (length,) = struct.unpack_from("<H", data, base + (key & 0x7FFFFFFF))
                    start = base + (key & 0x7FFFFFFF) + 2
                    key = data[start:start + 2 * length].decode("utf-16-le")
                yield key, target

        found = {}
        for kind, names in entries(0):
            if not names & 0x80000000:
                raise ValueError("resource type %r is a leaf, not a directory" % (kind,))
            for name, languages in entries(names & 0x7FFFFFFF):
                if not languages & 0x80000000:
                    raise ValueError("resource %r/%r is a leaf, not a directory" % (kind, name))
                for language, leaf in entries(languages & 0x7FFFFFFF):
                    if leaf & 0x80000000:
                        raise ValueError("resource %r/%r has a fourth level" % (kind, name))
                    # IMAGE_RESOURCE_DATA_ENTRY: the data's RVA and size.
                    data_rva, data_size = struct.unpack_from("<II", data, base + leaf)
                    start = self.offset(data_rva)
                    if start + data_size > len(data):
                        raise ValueError("resource %r/%r runs past the end of the file"
                                         % (kind, name))
                    found.setdefault((kind, name), []).append(
                        (language, data[start:start + data_size]))
        return found


def read(path):
    """The PE file at `path`."""
    with open(path, "rb") as f:
        return PeFile(f.read())
