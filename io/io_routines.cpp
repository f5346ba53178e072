// io/'s routines: the process's current directory, making directories and
// asking whether a path exists, the platform's description, the clipboard,
// and the image and Tevbin codecs of system/codecs (which read files and URLs).
#include "io/io_routines.h"
#include <string>
#include <vector>
#include "datatypes/binary.h"
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/file.h"
#include "datatypes/image.h"
#include "datatypes/string.h"
#include "io/clipboard.h"
#include "io/files.h"
#include "io/process.h"
#include "loader/tevbin.h"
#include "os/os.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// The directory routines take the file's local form; a failure names the path as given.
void get_current_dir(NativeCall& c, int32_t) {
    // Reads the current directory and writes it as a string over the argument slot, which serves
    // as the result.
    std::string dir = file_os_current_dir();
    string_load(reinterpret_cast<const uint8_t*>(dir.data()), uint32_t(dir.size()), c.args, 0);
}

void set_current_dir(NativeCall& c, int32_t) {
    // The path is converted to its local form before the call.
    if (!os::set_current_dir(file_os_path(c.args))) {
        Cell path = *c.args;
        raise_error(err::access::cannot_open, &path);
    }
    // On success the result is unset, written over the path argument.
    set_unset(c.args);
}

void create_dir(NativeCall& c, int32_t) {
    if (!os::make_dir(file_os_path(c.args))) {
        Cell path = *c.args;
        raise_error(err::access::no_create, &path);
    }
    set_unset(c.args);
}

// True for any kind of path the platform reports other than missing, so a directory counts as
// existing too.
void exists_q(NativeCall& c, int32_t) {
    set_logic(c.args, os::path_kind(file_os_path(c.args)) != os::PathKind::missing);
}

// os_info_collect fills the result in the argument slot.
void os_info_routine(NativeCall& c, int32_t) { os_info_collect(c.args); }

void read_clipboard(NativeCall& c, int32_t) {
    // The word this routine was called through goes to the clipboard code along with the request.
    Cell name;
    routine_call_word(&name);
    clipboard_read_value(c.args, &name);
}

void write_clipboard(NativeCall& c, int32_t) {
    Cell name;
    routine_call_word(&name);
    // The data and the result share the first slot, so the written value is replaced by the
    // result.
    clipboard_write_value(c.args, c.args, &name);
}

void tevbin_encode_star(NativeCall& c, int32_t) {
    // The second argument, compact?, is read as a logic; the encoded value is copied into the
    // result slot.
    Cell* image = tevbin_encode(c.args, get_logic(c.args + 1), false);
    c.args[0] = *image;
}

void tevbin_decode_payload(NativeCall& c, int32_t) {
    Cell* payload = c.args;
    // A URL is first read as binary, and those bytes replace the payload in its slot.
    if (cell_is(payload, T_URL)) {
        // read/binary: http itself, any other scheme through its port.
        const int8_t binary_only[6] = {-1, -1, 0, -1, -1, -1};
        Cell* bytes = action_call(Act::read, payload, 1, binary_only, 6);
        *payload = *bytes;
    }
    if (cell_is(payload, T_FILE)) {
        Cell* bytes = stack_push();
        // A file is read whole as bytes, which then replace the payload.
        file_read(bytes, payload, nullptr, nullptr, true, false);
        *payload = *bytes;
    }
    // Anything other than a binary, and any binary of 10 bytes or fewer, is refused as invalid
    // data.
    if (!cell_is(payload, T_BINARY) || binary_length(payload) <= 10)
        raise_error(err::script::invalid_data, payload);
    // The bytes are copied out before block_push_new allocates, so the decoder never reads through
    // an address into the binary's buffer.
    std::vector<uint8_t> bytes(binary_head_address(payload), binary_head_address(payload) + binary_length(payload));
    Cell* out = block_push_new(1);
    tevbin_decode(bytes.data(), bytes.size(), out, TevbinUse::codec);
    // One decoded value is returned as itself; zero or several come back as the block.
    if (block_length(out) == 1) c.args[0] = *block_head(out);
    else c.args[0] = *out;
}

// The image codecs: encode gives a new binary whatever `where` names (save
// writes it); decode takes a binary (none without a known signature) or a file.
template <int Format>
void image_codec_encode(NativeCall& c, int32_t) {
    // Format, fixed per table row, picks the encoding; the image in the first slot is replaced by
    // the encoded result.
    image_encode(c.args, c.args, Format);
}

// The same decoder serves every image format, so the data, not the codec path, decides how it is
// read.
void image_codec_decode(NativeCall& c, int32_t) {
    Cell* data = c.args;
    // A binary is decoded in memory; a file is loaded from its local path.
    if (cell_is(data, T_BINARY)) image_decode(data, c.args);
    else if (cell_is(data, T_FILE)) image_load_file(data, file_os_path(data), c.args);
    else raise_error(err::script::invalid_arg, data);
}

// Each row gives the word, its spec in the language's own syntax, and the handler.
const RoutineDef global_routines[] = {
    {"get-current-dir", R"~("Returns the platform's current directory for the process")~", get_current_dir},
    {"set-current-dir", R"~("Sets the platform's current process directory" path [file!])~", set_current_dir},
    {"create-dir", R"~("Create the given directory" path [file!])~", create_dir},
    {"exists?", R"~("Returns TRUE if the file exists" path [file!] return: [logic!])~", exists_q},
    {"os-info", R"~("Returns detailed operating system version information")~", os_info_routine},
    {"read-clipboard", R"~("Return the contents of the system clipboard" return: [any-type!] "false on failure, none if empty, otherwise: string!, block! of files!, or an image!")~", read_clipboard},
    {"write-clipboard", R"~("Write content to the system clipboard" data [any-type!] "string!, block! of files!, an image! or none!" return: [logic!] "indicates success")~", write_clipboard},
};

// Each row names a path under system/codecs; the five image formats differ only in their encode
// rows.
const RoutineDef field_routines[] = {
    {"system/codecs/png/encode", "img [image!] where [any-type!]", image_codec_encode<os::IMAGE_PNG>},
    {"system/codecs/png/decode", "data [any-type!]", image_codec_decode},
    {"system/codecs/jpeg/encode", "img [image!] where [any-type!]", image_codec_encode<os::IMAGE_JPEG>},
    {"system/codecs/jpeg/decode", "data [any-type!]", image_codec_decode},
    {"system/codecs/bmp/encode", "img [image!] where [any-type!]", image_codec_encode<os::IMAGE_BMP>},
    {"system/codecs/bmp/decode", "data [any-type!]", image_codec_decode},
    {"system/codecs/gif/encode", "img [image!] where [any-type!]", image_codec_encode<os::IMAGE_GIF>},
    {"system/codecs/gif/decode", "data [any-type!]", image_codec_decode},
    {"system/codecs/tiff/encode", "img [image!] where [any-type!]", image_codec_encode<os::IMAGE_TIFF>},
    {"system/codecs/tiff/decode", "data [any-type!]", image_codec_decode},
    {"system/codecs/tevbin/encode*", "data [any-type!] compact? [logic!]", tevbin_encode_star},
    {"system/codecs/tevbin/decode", "payload [any-type!]", tevbin_decode_payload},
};

}  // namespace

// Views over the static tables, valid for the whole run.
std::span<const RoutineDef> io_routines() { return global_routines; }
std::span<const RoutineDef> io_field_routines() { return field_routines; }

}  // namespace tev
