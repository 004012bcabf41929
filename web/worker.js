// The page's Web Worker: runs the converter (the WebAssembly that
// tools/build-web.sh puts before this script) on the file the page sends,
// and posts back its export in pieces, its progress, its first lines and
// its verdict.  Nothing here knows the file's format: the converter does.
"use strict";

// The browser's short date style, part by part, as a Windows short date
// picture ("dd.MM.yyyy"), the time separator and the language, one per
// line; null without Intl.  5 January shows whether day and month are
// written with two digits; the converter reduces the picture as it does
// Windows' own.
function browserShortDate() {
    if (typeof Intl === "undefined" || !Intl.DateTimeFormat) return null;
    const sample = new Date(2004, 0, 5, 13, 7, 9);
    const quoted = (text) => "'" + text.replace(/'/g, "''") + "'";
    let picture = "";
    for (const part of new Intl.DateTimeFormat(undefined, {dateStyle: "short"})
             .formatToParts(sample)) {
        if (part.type === "day") {
            picture += part.value.length === 2 ? "dd" : "d";
        } else if (part.type === "month") {
            picture += /^[0-9]+$/.test(part.value) ? (part.value.length === 2 ? "MM" : "M") : "MMM";
        } else if (part.type === "year") {
            picture += part.value.length === 4 ? "yyyy" : "yy";
        } else {
            picture += quoted(part.value);
        }
    }
    const time = new Intl.DateTimeFormat(undefined, {timeStyle: "short"}).formatToParts(sample);
    const hour = time.findIndex((part) => part.type === "hour");
    const separator =
        hour >= 0 && time[hour + 1] && time[hour + 1].type === "literal" ? time[hour + 1].value : "";
    const language = new Intl.DateTimeFormat().resolvedOptions().locale;
    return picture + "\n" + separator + "\n" + language;
}

// The export goes to the page in parts of kPartBytes: the converter's
// buffers (256 KiB) are copied into one part outside the WebAssembly memory,
// which is handed to the page (transferred, not copied) when full.  A copy
// per buffer or a Blob per part would cost more than the conversion: each
// new buffer and each Blob is a round of the browser's own, and the page
// makes its Blobs itself, while the conversion goes on here.
const kPartBytes = 8 * 1024 * 1024;
let part = null;  // the part being filled, null before the first bytes
let filled = 0;   // bytes of part filled
function postPart() {
    if (filled === 0) return;
    postMessage({type: "part", bytes: part.buffer, size: filled}, [part.buffer]);
    part = null;
    filled = 0;
}
function takePart(heap, start, size) {
    while (size > 0) {
        if (part === null) part = new Uint8Array(kPartBytes);
        const n = Math.min(size, kPartBytes - filled);
        part.set(heap.subarray(start, start + n), filled);
        filled += n;
        start += n;
        size -= n;
        if (filled === kPartBytes) postPart();
    }
}

// The converter's hooks (src/converter/main_web.cpp) post to the page.
const hooks = {
    browserShortDate,
    onPart: takePart,
    onProgress: (done, size) => postMessage({type: "progress", done, size}),
    onRow: (row) => postMessage({type: "row", row}),
    print: () => {},
    printErr: () => {},
};
const ready = Linkdb2txtModule(hooks).then((module) => {
    readInLargeSlices(module.FS.filesystems.WORKERFS);
    return module;
});

// Each read of a File from a worker costs far more than its bytes (a slice
// and a synchronous FileReader): the file system's reads, 64 KiB and more,
// are served from one slice of kSlice bytes read ahead, outside the
// WebAssembly memory.  Only that one slice is kept, whatever the file's size.
const kSlice = 8 * 1024 * 1024;
function readInLargeSlices(workerfs) {
    const reader = new FileReaderSync();
    let file = null;   // the File the slice is of
    let start = 0;     // the slice's first byte in the file
    let bytes = null;  // the slice
    workerfs.stream_ops.read = (stream, buffer, offset, length, position) => {
        const contents = stream.node.contents;
        const size = contents.size;
        if (position >= size) return 0;
        const end = Math.min(position + length, size);
        if (end - position > kSlice) {
            // A read larger than a slice goes straight through.
            const whole = reader.readAsArrayBuffer(contents.slice(position, end));
            buffer.set(new Uint8Array(whole), offset);
            return whole.byteLength;
        }
        if (file !== contents || position < start || end > start + bytes.length) {
            file = contents;
            start = position;
            bytes = new Uint8Array(
                reader.readAsArrayBuffer(contents.slice(start, Math.min(start + kSlice, size))));
        }
        buffer.set(bytes.subarray(position - start, end - start), offset);
        return end - position;
    };
}

// Calls one of the converter's functions with string arguments; returns
// its answer as a string and frees it.
function call(module, name, ...args) {
    const pointers = args.map((text) => {
        const size = module.lengthBytesUTF8(text) + 1;
        const pointer = module._malloc(size);
        module.stringToUTF8(text, pointer, size);
        return pointer;
    });
    const answer = module["_" + name](...pointers);
    pointers.forEach((pointer) => module._free(pointer));
    const text = answer ? module.UTF8ToString(answer) : "";
    module._free(answer);
    return text;
}

onmessage = async (event) => {
    const module = await ready;
    const message = event.data;
    if (message.type === "describe") {
        const [format, example] = call(module, "linkdb2txt_describe", message.picture).split("\n");
        postMessage({type: "described", picture: message.picture, format, example});
        return;
    }
    // convert: the file is mounted where it lies and read in slices.
    const folder = "/input";
    module.FS.mkdir(folder);
    module.FS.mount(module.FS.filesystems.WORKERFS, {blobs: [{name: "file", data: message.file}]},
                    folder);
    const lines = call(module, "linkdb2txt_convert", folder + "/file", message.key, message.picture)
                      .split("\n");
    postPart();
    module.FS.unmount(folder);
    module.FS.rmdir(folder);
    postMessage({
        type: "done",
        failed: lines[0] !== "0",
        groups: Number(lines[1]),
        links: Number(lines[2]),
        report: lines[3],
        warnings: lines.slice(4).filter((line) => line !== ""),
        memory: module.HEAPU8.buffer.byteLength,
    });
};
