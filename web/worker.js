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

// The converter's hooks (src/converter/main_web.cpp) post to the page.
const hooks = {
    browserShortDate,
    onPart: (bytes) => postMessage({type: "part", blob: new Blob([bytes])}),
    onProgress: (done, size) => postMessage({type: "progress", done, size}),
    onRow: (row) => postMessage({type: "row", row}),
    print: () => {},
    printErr: () => {},
};
const ready = Linkdb2txtModule(hooks);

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
