// The page: takes one file, hands it to the converter's Web Worker and
// shows what comes back.  The converting, the texts of the report line
// and warnings, the dates' formats and examples all come from the
// converter; this script only moves them between the worker and the page.
"use strict";

// Short date formats offered besides the browser's, as Windows short date
// pictures (the converter describes each and reduces it).
const kFormats = ["MM/dd/yyyy", "M/d/yyyy", "dd/MM/yyyy", "d/M/yyyy", "dd.MM.yyyy", "d.M.yyyy",
                  "dd-MM-yyyy", "yyyy-MM-dd", "yyyy/MM/dd", "yyyy.MM.dd"];
// Lines of the preview table (the converter sends no more).
const kPreviewLines = 100;
// A sentence for the user after the report line, by the failure's class.
const kExplanations = {
    ECorruptFile: "The file is not a collection this page can read, or it is damaged, or its " +
        "key is not the one given above. Nothing was saved.",
    EReadError: "The file's list of streams is damaged, so it cannot be read to its end. " +
        "Nothing was saved.",
    EOutOfMemory: "The file asks for more memory than a collection can have: it is damaged " +
        "or not a collection. Nothing was saved.",
    EFOpenError: "The browser could not read the file. Nothing was saved.",
};
const kOtherExplanation = "The file could not be converted. Nothing was saved.";

const $ = (id) => document.getElementById(id);
const workerSource = $("worker-source").textContent;
const workerAddress = URL.createObjectURL(new Blob([workerSource], {type: "text/javascript"}));
// The bytes of a file's texts, shown as the Windows programs that wrote them
// stored them.
const fileText = new TextDecoder("windows-1252");

let worker = null;     // the converter, fresh after a cancel
let parts = [];        // the export's pieces (Blobs and bytes) of the running or last conversion
let looseBytes = 0;    // bytes of parts not yet in a Blob
let exportName = "";   // NAME.txt
let saveAddress = "";  // the export's object URL while it can be saved

// Starts a worker and fills the date format list with the converter's
// descriptions.
function startWorker() {
    worker = new Worker(workerAddress);
    worker.onmessage = (event) => received(event.data);
    for (const picture of ["", ...kFormats]) worker.postMessage({type: "describe", picture});
}

function received(message) {
    switch (message.type) {
        case "described": {
            const select = $("format");
            let option = [...select.options].find((o) => o.value === message.picture);
            if (!option) {
                option = new Option("", message.picture);
                select.add(option);
            }
            const text = message.format + ", e.g. " + message.example;
            option.textContent = message.picture === "" ? "The browser's: " + text : text;
            break;
        }
        case "progress":
            $("progress").max = message.size || 1;
            $("progress").value = message.done;
            document.dispatchEvent(new CustomEvent("linkdb2txt-progress", {detail: message}));
            break;
        case "part":
            takePart(new Uint8Array(message.bytes, 0, message.size));
            break;
        case "row":
            addRow(message.row);
            break;
        case "done":
            finished(message);
            break;
    }
}

// The worker's parts are bytes; they are put in a Blob every kBlobBytes
// (the browser may keep a Blob on disk, not in the page's memory) and once
// more at the end.  A Blob per part would cost more than the conversion.
const kBlobBytes = 64 * 1024 * 1024;
function takePart(bytes) {
    parts.push(bytes);
    looseBytes += bytes.length;
    if (looseBytes >= kBlobBytes) {
        parts = [new Blob(parts)];
        looseBytes = 0;
    }
}

function addRow(row) {
    const body = $("preview").tBodies[0];
    if (body.rows.length >= kPreviewLines) return;
    const tr = body.insertRow();
    for (const bytes of row) tr.insertCell().textContent = fileText.decode(bytes);
}

function reset() {
    if (saveAddress) URL.revokeObjectURL(saveAddress);
    saveAddress = "";
    parts = [];
    looseBytes = 0;
    $("preview").tBodies[0].replaceChildren();
    $("warnings").replaceChildren();
    $("result").hidden = true;
    $("failure").hidden = true;
    $("status").textContent = "";
    document.body.dataset.state = "";
}

function convert(file) {
    reset();
    exportName = file.name.replace(/\.[^.]*$/, "") + ".txt";
    $("progress").value = 0;
    $("progress-label").textContent = "Converting " + file.name + "…";
    $("progress-box").hidden = false;
    document.body.dataset.state = "converting";
    worker.postMessage({type: "convert", file, key: $("key").value, picture: $("format").value});
}

function finished(message) {
    $("progress-box").hidden = true;
    document.body.dataset.memory = String(message.memory);
    if (message.failed) {
        parts = [];
        looseBytes = 0;
        $("report").textContent = message.report;
        const kind = message.report.slice(0, message.report.indexOf(":"));
        $("explanation").textContent = kExplanations[kind] || kOtherExplanation;
        $("failure").hidden = false;
        document.body.dataset.state = "failed";
        return;
    }
    const links = message.links === 1 ? "1 link" : message.links + " links";
    const groups = message.groups === 1 ? "1 group" : message.groups + " groups";
    $("counts").textContent = "Converted " + groups + " with " + links + ".";
    for (const warning of message.warnings) {
        const item = document.createElement("li");
        item.textContent = "Warning: " + warning;
        $("warnings").append(item);
    }
    saveAddress = URL.createObjectURL(new Blob(parts, {type: "text/plain"}));
    $("save").textContent = "Save " + exportName;
    $("result").hidden = false;
    $("status").textContent = "Converted. Save the export with the button below.";
    document.body.dataset.state = "done";
}

function chosen(files) {
    if (files.length !== 1) {
        reset();
        $("status").textContent = files.length === 0
            ? "No file was given."
            : "Several files were given: this page converts one file at a time. Drop or " +
              "choose just one.";
        return;
    }
    convert(files[0]);
}

$("file").addEventListener("change", () => {
    chosen($("file").files);
    $("file").value = "";
});
const drop = $("drop");
drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
});
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    chosen(event.dataTransfer.files);
});
// A file dropped beside the zone would otherwise be opened by the browser.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

$("cancel").addEventListener("click", () => {
    worker.terminate();
    startWorker();
    reset();
    $("progress-box").hidden = true;
    $("status").textContent = "Cancelled. Nothing was saved.";
    document.body.dataset.state = "cancelled";
});

$("save").addEventListener("click", () => {
    const link = document.createElement("a");
    link.href = saveAddress;
    link.download = exportName;
    document.body.append(link);
    link.click();
    link.remove();
});

startWorker();
