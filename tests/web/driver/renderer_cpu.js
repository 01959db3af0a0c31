// The share of one core the page's renderer process uses over a stretch of
// time: CPU time (user + system, from /proc) over wall time, for the
// busiest of the browser's renderer processes under this driver (the tab's;
// others are idle). Linux only.
"use strict";

const fs = require("fs");

const kTicksPerSecond = 100;   // USER_HZ, /proc's unit for CPU time on Linux

// What a renderer process looks like in each engine.
const kRenderer = {
  chromium: (cmdline) => cmdline.includes("--type=renderer"),
  firefox: (cmdline) => cmdline.includes("-contentproc") && cmdline.includes("tab"),
  webkit: (cmdline) => /(^|\/)WebKitWebProcess(\0|$)/.test(cmdline),
};

function readProcesses() {
  const processes = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync("/proc/" + entry + "/stat", "utf8");
      // pid (comm) state ppid ... utime stime: fields 14 and 15.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const cmdline = fs.readFileSync("/proc/" + entry + "/cmdline", "utf8");
      processes.set(Number(entry), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), cmdline });
    } catch (e) {
      // gone meanwhile
    }
  }
  return processes;
}

// The renderer processes under this one, with their CPU time so far.
function rendererTicks(engine) {
  const processes = readProcesses();
  const under = (pid) => {
    for (let p = processes.get(pid); p !== undefined; p = processes.get(p.ppid)) {
      if (p.ppid === process.pid) return true;
    }
    return false;
  };
  const ticks = new Map();
  for (const [pid, p] of processes) {
    if (kRenderer[engine](p.cmdline) && under(pid)) ticks.set(pid, p.ticks);
  }
  return ticks;
}

// Samples the renderers' CPU time every 100 ms from now on; share(from, to)
// gives the busiest renderer's share of a core between two moments (ms
// since the sampler started), from the samples nearest them (null if
// there are none, or no renderer).
function sampleRendererCpu(engine) {
  const startedAt = Date.now();
  const samples = [];
  const sample = () => samples.push({ ms: Date.now() - startedAt, ticks: rendererTicks(engine) });
  sample();
  const timer = setInterval(sample, 100);
  return {
    stop() { clearInterval(timer); sample(); },
    share(fromMs, toMs) {
      const nearest = (ms) => samples.reduce((a, b) => (Math.abs(b.ms - ms) < Math.abs(a.ms - ms) ? b : a));
      const first = nearest(fromMs);
      const last = nearest(toMs);
      if (last.ms <= first.ms) return null;
      let busiest = null;
      for (const [pid, ticks] of last.ticks) {
        const used = ticks - (first.ticks.get(pid) || 0);
        if (busiest === null || used > busiest) busiest = used;
      }
      return busiest === null ? null : busiest / kTicksPerSecond / ((last.ms - first.ms) / 1000);
    },
  };
}

module.exports = { sampleRendererCpu };
