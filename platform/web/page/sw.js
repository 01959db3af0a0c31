// The page's service worker: after one visit the page plays with no
// network. It keeps one build's files (@KV_BUILD@ and @KV_FILES@ are put in
// by tools/make-web-site.py) in a cache of that build's own; the page comes
// from the network while there is one, so a new build shows at once, and a
// new build's worker replaces this one and its cache. The loader's and the
// program's names carry the build's id, so two builds never mix.
"use strict";

const kBuild = "@KV_BUILD@";
const kCache = "kvillerbo-" + kBuild;
const kFiles = @KV_FILES@;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // The page of this build only: one naming another build's files is not kept.
    const page = await fetch("./", { cache: "reload" });
    if (!page.ok || !(await page.clone().text()).includes(kBuild)) {
      throw new Error("the page served is not of build " + kBuild);
    }
    await cache.put("./", page);
    await cache.addAll(kFiles);
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key !== kCache && key.startsWith("kvillerbo-")) await caches.delete(key);
    }
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  if (request.mode === "navigate") {
    // Asked of the server every time (a page the browser's cache holds is
    // checked first), so a new build is never hidden behind an old page.
    const fresh = new Request(request.url, { cache: "no-cache", credentials: "same-origin" });
    // The kept page where the server cannot answer, or fails (5xx).
    const kept = async (answer) => (await (await caches.open(kCache)).match("./")) || answer;
    event.respondWith(fetch(fresh).then((answer) => (answer.status >= 500 ? kept(answer) : answer),
                                         () => kept(Response.error())));
    return;
  }
  event.respondWith((async () => {
    const kept = await (await caches.open(kCache)).match(request, { ignoreSearch: true });
    return kept || fetch(request);
  })());
});
