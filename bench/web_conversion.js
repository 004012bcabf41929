// The page's side of bench/web-conversion.sh: converts each file in the
// built page (headless chromium) RUNS times and prints, per file, the
// median wall time from choosing the file to the verdict and the browser's
// CPU time for it (all its processes).  Usage:
//   node web_conversion.js PAGE RUNS FILE...
"use strict";
const fs = require("fs");
const path = require("path");
const {chromium} = require("playwright-core");

const [pagePath, runsText, ...files] = process.argv.slice(2);
const runs = Number(runsText);
const kTicks = 100;  // the kernel's clock ticks per second in /proc/PID/stat

// CPU seconds of every process descended from this one (the browser's).
function browserCpu() {
    const parents = new Map();
    const cpu = new Map();
    for (const pid of fs.readdirSync("/proc").filter((name) => /^[0-9]+$/.test(name))) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
            const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            parents.set(pid, fields[1]);
            cpu.set(pid, (Number(fields[11]) + Number(fields[12])) / kTicks);
        } catch (error) {
            // the process ended meanwhile
        }
    }
    const mine = String(process.pid);
    let total = 0;
    for (const [pid, seconds] of cpu) {
        for (let up = parents.get(pid); up && up !== "0"; up = parents.get(up)) {
            if (up === mine) {
                total += seconds;
                break;
            }
        }
    }
    return total;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
    const browser = await chromium.launch({
        executablePath: "/usr/bin/chromium", headless: true,
        args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync"],
    });
    const page = await browser.newPage();
    await page.goto("file://" + path.resolve(pagePath));
    await page.waitForFunction(() => [...document.querySelector("#format").options]
        .every((option) => option.textContent !== "") &&
        document.querySelector("#format").options.length > 5);
    await page.selectOption("#format", "MM/dd/yyyy");
    for (const file of files) {
        const walls = [];
        const cpus = [];
        for (let run = 0; run < runs; ++run) {
            await page.evaluate(() => { document.body.dataset.state = "waiting"; });
            const cpu = browserCpu();
            const start = process.hrtime.bigint();
            await page.setInputFiles("#file", file);
            await page.waitForFunction(() => ["done", "failed"].includes(document.body.dataset.state),
                                       null, {timeout: 600000, polling: 10});
            walls.push(Number(process.hrtime.bigint() - start) / 1e9);
            cpus.push(browserCpu() - cpu);
        }
        console.log(`${path.basename(file)} ${median(walls).toFixed(3)} ${median(cpus).toFixed(3)}`);
    }
    await browser.close();
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
