/*
 * QUOR field page: what a repair crew's phone shows of a survey's leaks, and where it records a
 * repair. Plain script without a build step: `quor serve` sends this file as it is.
 *
 * The plant network is plain HTTP, which browsers do not count as a secure context: no service
 * worker, no Cache API, no crypto.subtle. What has to outlive a lost connection lives in
 * localStorage (pairing, texts, the last data read, problems to show) and IndexedDB (the changes
 * and photos waiting to be sent). Every text of the server's data goes into the page through
 * textContent or attributes, never as markup.
 */
(function () {
  'use strict';

  // The English texts, used until (or when) the program's catalogue cannot be read. The program
  // sends the same keys in the phone's language from /api/texts; %1, %2 are filled in here.
  var EN = {
    fieldAppTitle: 'QUOR field',
    fieldSkipToContent: 'Skip to content',
    fieldViewOnly: 'View only',
    fieldScan: 'Scan',
    fieldScanning: 'Reading the code…',
    fieldScanNoCode: 'No QR code found in the picture. Hold the phone closer to the label and try again.',
    fieldScanNotLabel: 'This code is not a QUOR leak label: %1',
    fieldScanNoReader: 'The code reader did not load. Reload the page and try again.',
    fieldLoading: 'Loading…',
    fieldRetry: 'Try again',
    fieldUnreachable: 'QUOR cannot be reached.',
    fieldOffline: 'QUOR cannot be reached. This is what the phone saved earlier.',
    fieldErrorStatus: 'QUOR answered with an error (%1).',
    fieldNotFound: 'This leak or project is not in QUOR.',
    fieldProjects: 'Projects',
    fieldNoProjects: 'No projects are shared with this phone.',
    fieldProjectCounts: 'Leaks: %1, open: %2',
    fieldFindTag: 'Find a leak by its tag',
    fieldFind: 'Find',
    fieldTagNotFound: 'No leak has the tag “%1”.',
    fieldTagMatches: 'Leaks whose tag or location contains “%1”',
    fieldPairedAs: 'This phone: %1',
    fieldAllProjects: 'All projects',
    fieldSearchLeaks: 'Search tag or location',
    fieldStatusFilter: 'Status',
    fieldAllStatuses: 'All statuses',
    fieldStatusOpen: 'Open',
    fieldStatusAssigned: 'Assigned',
    fieldStatusRepaired: 'Repaired',
    fieldStatusDeferred: 'Deferred',
    fieldStatusVerified: 'Verified',
    fieldLeakCount: 'Leaks: %1',
    fieldNoLeaks: 'No leak matches.',
    fieldLeakTitle: 'Leak %1',
    fieldLocation: 'Location',
    fieldGroup: 'Group',
    fieldGrade: 'Grade',
    fieldLoss: 'Loss',
    fieldCostPerYear: 'Cost/year',
    fieldEnergyPerYear: 'Energy/year',
    fieldCo2PerYear: 'CO2/year',
    fieldStatus: 'Status',
    fieldAssignee: 'Assignee',
    fieldDue: 'Due date',
    fieldNote: 'Note',
    fieldRepairNote: 'Repair note',
    fieldRepairCost: 'Repair cost',
    fieldNone: '–',
    fieldPhotos: 'Photos',
    fieldPhotoOpen: 'Photo %1, show full size',
    fieldRepairPhotoOpen: 'Repair photo %1, show full size',
    fieldPhotoTitle: 'Photo %1 of leak %2',
    fieldClose: 'Close',
    fieldMemos: 'Voice memos',
    fieldMemo: 'Memo %1',
    fieldMemoCannotPlay: 'This memo cannot be played.',
    fieldPictureCannotLoad: 'The picture cannot be loaded.',
    fieldRepairPhotos: 'Repair photos',
    fieldNoRepairPhotos: 'No repair photo yet.',
    fieldAddPhoto: 'Add repair photo',
    fieldPhotoCount: '%1 of 3 repair photos',
    fieldPhotoWaiting: 'waiting',
    fieldRecordRepair: 'Record the repair',
    fieldChooseStatus: 'Choose a status.',
    fieldSave: 'Save',
    fieldSending: 'Sending…',
    fieldSaved: 'Saved.',
    fieldKept: 'Kept on this phone: it is sent as soon as QUOR answers.',
    fieldPendingHere: 'Your change of this leak is waiting to be sent.',
    fieldWaiting: '%1 waiting',
    fieldWaitingName: '%1 changes waiting to be sent',
    fieldWaitingTitle: 'Waiting to be sent',
    fieldWaitingHelp: 'These changes are kept on this phone and sent in order as soon as QUOR answers again.',
    fieldWaitingNone: 'Nothing is waiting.',
    fieldQueuedPhoto: 'Repair photo',
    fieldSendNow: 'Send now',
    fieldDiscard: 'Discard',
    fieldDiscardName: 'Discard the change of leak %1',
    fieldConflictTitle: 'Changed on another device',
    fieldConflictText: 'Leak %1 was changed on another device before your change arrived. Your change was not saved.',
    fieldConflictNow: 'Now in QUOR',
    fieldConflictYours: 'Your change',
    fieldReloadLeak: 'Reload the leak',
    fieldDismiss: 'Dismiss',
    fieldRejectedTitle: 'Not saved',
    fieldRejectedText: 'QUOR did not take the change of leak %1: %2',
    fieldNoEditing: 'This phone may only view leaks.',
    fieldPhotosFull: 'The leak already has three repair photos.',
    fieldPhotoTooBig: 'The photo is too big.',
    fieldPhotoType: 'QUOR does not take this kind of picture.',
    fieldPhotoUnreadable: 'This picture cannot be read.',
    fieldInvalid: 'The entry is not valid.',
    fieldPairTitle: 'Pair this phone',
    fieldPairHelp: 'This phone is not paired with QUOR yet. Scan the pairing code that QUOR shows in its “Field access…” window, or the one from “quor devices pair NAME”.',
    fieldPairRevoked: 'The access of this phone was withdrawn. Pair it again.',
    fieldPairScan: 'Scan pairing code',
    fieldPairCode: 'Pairing code',
    fieldPair: 'Pair',
    fieldPairing: 'Pairing…',
    fieldPairExpired: 'This pairing code has expired or was used already. Ask for a new one.',
    fieldPairTooMany: 'Too many tries. Wait a minute and try again.',
    fieldPaired: 'Paired as “%1”.'
  };

  var STATUS_KEYS = {
    open: 'fieldStatusOpen',
    assigned: 'fieldStatusAssigned',
    repaired: 'fieldStatusRepaired',
    deferred: 'fieldStatusDeferred',
    verified: 'fieldStatusVerified'
  };
  // Only the office verifies a repair: the page never offers it, whatever the server lists.
  var NEVER_SET = { verified: true };
  var MAX_REPAIR_PHOTOS = 3;
  var PHOTO_TYPES = { 'image/jpeg': true, 'image/png': true, 'image/webp': true };
  var PHOTO_MAX_BYTES = 15 * 1024 * 1024;
  var RETRY_FIRST_MS = 2000;
  var RETRY_MAX_MS = 15000;

  // ---- Language and texts ----

  function pickLanguage(list) {
    for (var i = 0; i < list.length; i++) {
      var l = String(list[i] || '').toLowerCase();
      if (l.indexOf('de') === 0) return 'de';
      if (l.indexOf('zh') === 0) return 'zh';
      if (l.indexOf('en') === 0) return 'en';
    }
    return 'en';
  }

  var LANG = pickLanguage(navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language || 'en']);
  var texts = {};

  function t(key) {
    var s = typeof texts[key] === 'string' && texts[key] ? texts[key] : (EN[key] || key);
    var args = arguments;
    // One pass, so a %1 inside an inserted value stays as it is.
    return s.replace(/%([1-9])/g, function (m, n) {
      var i = Number(n);
      return i < args.length ? String(args[i]) : m;
    });
  }

  function statusText(value) {
    return STATUS_KEYS[value] ? t(STATUS_KEYS[value]) : String(value || '');
  }

  // ---- Small helpers ----

  var ls = {
    get: function (k) { try { return localStorage.getItem(k); } catch (e) { return null; } },
    set: function (k, v) { try { localStorage.setItem(k, v); return true; } catch (e) { return false; } },
    del: function (k) { try { localStorage.removeItem(k); } catch (e) { /* nothing kept */ } },
    json: function (k, fallback) {
      var v = ls.get(k);
      if (v === null) return fallback;
      try { return JSON.parse(v); } catch (e) { return fallback; }
    },
    keys: function () {
      var out = [];
      try { for (var i = 0; i < localStorage.length; i++) out.push(localStorage.key(i)); } catch (e) { /* none */ }
      return out;
    }
  };

  var KEY = {
    token: 'quor.token', csrf: 'quor.csrf', device: 'quor.device', role: 'quor.role',
    problems: 'quor.problems', texts: 'quor.texts.', cache: 'quor.cache:'
  };

  var PROPS = { value: 1, checked: 1, disabled: 1, hidden: 1, selected: 1, multiple: 1 };

  // Builds an element: props are attributes ('text' its text, 'class' its classes, 'on...'
  // listeners); children are nodes or strings, which become text.
  function h(tag, props) {
    var el = document.createElement(tag);
    if (props) {
      Object.keys(props).forEach(function (k) {
        var v = props[k];
        if (v === null || v === undefined || v === false) return;
        if (k === 'text') el.textContent = String(v);
        else if (k === 'class') el.className = v;
        else if (k.slice(0, 2) === 'on') el.addEventListener(k.slice(2), v);
        else if (PROPS[k]) el[k] = v;
        else el.setAttribute(k, v === true ? '' : String(v));
      });
    }
    add.apply(null, [el].concat(Array.prototype.slice.call(arguments, 2)));
    return el;
  }

  // Appends each child after the element: nodes, strings (as text), arrays of them; null is none.
  function add(el) {
    for (var i = 1; i < arguments.length; i++) {
      var c = arguments[i];
      if (c === null || c === undefined || c === false) continue;
      if (Array.isArray(c)) add.apply(null, [el].concat(c));
      else el.appendChild(typeof c === 'object' ? c : document.createTextNode(String(c)));
    }
  }

  function clear(el) { while (el.firstChild) el.removeChild(el.firstChild); }

  function $(id) { return document.getElementById(id); }

  function enc(s) { return encodeURIComponent(String(s)); }

  function leakPath(p, l) { return '/l/' + enc(p) + '/' + enc(l); }
  function leakApi(p, l) { return '/api/projects/' + enc(p) + '/leaks/' + enc(l); }
  function text(v) { return v === null || v === undefined || v === '' ? t('fieldNone') : String(v); }

  // A UUID (version 4). crypto.getRandomValues exists outside secure contexts too.
  function newId() {
    var b = new Uint8Array(16);
    crypto.getRandomValues(b);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    var x = Array.prototype.map.call(b, function (n) { return (n + 0x100).toString(16).slice(1); }).join('');
    return x.slice(0, 8) + '-' + x.slice(8, 12) + '-' + x.slice(12, 16) + '-' + x.slice(16, 20) + '-' + x.slice(20);
  }

  var announceTimer = 0;
  function announce(msg) {
    var el = $('announce');
    clearTimeout(announceTimer);
    el.textContent = '';
    // A fresh text, so a screen reader reads the same message a second time too.
    announceTimer = setTimeout(function () { el.textContent = msg; }, 50);
  }

  // ---- Pairing and the server ----

  var session = {
    token: ls.get(KEY.token),
    csrf: ls.get(KEY.csrf),
    device: ls.get(KEY.device) || '',
    role: ls.get(KEY.role) || 'view'
  };

  function canEdit() { return session.role === 'repair'; }

  function savePairing(p) {
    session.token = p.token;
    session.csrf = p.csrf || '';
    session.device = p.device || '';
    session.role = p.role === 'repair' ? 'repair' : 'view';
    ls.set(KEY.token, session.token);
    ls.set(KEY.csrf, session.csrf);
    ls.set(KEY.device, session.device);
    ls.set(KEY.role, session.role);
  }

  // A withdrawn token: the phone forgets it and what it read with it. The waiting changes stay:
  // they are the crew's work, sent once the phone is paired again.
  function unpaired() {
    var had = !!session.token;
    session.token = null;
    session.csrf = null;
    [KEY.token, KEY.csrf, KEY.device, KEY.role].forEach(ls.del);
    ls.keys().forEach(function (k) { if (k && k.indexOf(KEY.cache) === 0) ls.del(k); });
    clearTimeout(retryTimer);
    pairHelpView({ revoked: had });
  }

  function Unreachable(cause) { this.cause = cause; }

  // One call of the program's API: {status, data}. Throws Unreachable when no answer came.
  async function api(method, path, opts) {
    opts = opts || {};
    var headers = { 'Accept': 'application/json', 'Accept-Language': LANG };
    if (session.token && !opts.anonymous) {
      headers['Authorization'] = 'Bearer ' + session.token;
      if (method !== 'GET' && session.csrf) headers['X-Quor-Csrf'] = session.csrf;
    }
    var body;
    if (opts.json !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(opts.json);
    } else if (opts.blob) {
      headers['Content-Type'] = opts.blob.type;
      body = opts.blob;
    }
    if (opts.headers) Object.keys(opts.headers).forEach(function (k) { headers[k] = opts.headers[k]; });
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, opts.timeout || 15000);
    var res, raw;
    try {
      res = await fetch(path, {
        method: method, headers: headers, body: body, signal: ctl.signal,
        cache: 'no-store', credentials: 'omit', redirect: 'error'
      });
      raw = await res.text();
    } catch (e) {
      throw new Unreachable(e);
    } finally {
      clearTimeout(timer);
    }
    var data = null;
    try { data = raw ? JSON.parse(raw) : null; } catch (e) { data = null; }
    if (res.status === 401 && !opts.anonymous) unpaired();
    return { status: res.status, data: data };
  }

  // The data of one GET, or what the phone kept of it when the server cannot be reached:
  // {data, fresh} or {error: 'unreachable'|'unpaired'|status}.
  async function getJson(path) {
    var r;
    try {
      r = await api('GET', path);
    } catch (e) {
      if (!(e instanceof Unreachable)) throw e;
      r = null;
    }
    if (r && r.status === 200) {
      cachePut(path, r.data);
      setReachable(true);
      return { data: r.data, fresh: true };
    }
    if (r && r.status === 401) return { error: 'unpaired' };
    if (r && r.status < 500) return { error: r.status };
    setReachable(false);
    var kept = cacheGet(path);
    if (kept !== null) return { data: kept, fresh: false };
    return { error: r ? r.status : 'unreachable' };
  }

  function cachePut(path, data) {
    var k = KEY.cache + path;
    if (!ls.set(k, JSON.stringify(data))) {
      // Full storage: the lists read earlier go first, so this one fits.
      ls.keys().forEach(function (x) { if (x && x.indexOf(KEY.cache) === 0) ls.del(x); });
      ls.set(k, JSON.stringify(data));
    }
  }
  function cacheGet(path) { return ls.json(KEY.cache + path, null); }

  var reachable = true;
  function setReachable(ok) {
    if (ok && !reachable) { reachable = true; flushSoon(); }
    reachable = ok;
  }

  // Photos and memos: fetched with the token and shown as blob: addresses, since an <img> or
  // <audio> cannot send the Authorization header. Only the server's own paths are fetched.
  var viewUrls = [];
  async function mediaUrl(path) {
    if (typeof path !== 'string' || path.charAt(0) !== '/' || path.charAt(1) === '/') return null;
    var ctl = new AbortController();
    var timer = setTimeout(function () { ctl.abort(); }, 60000);
    try {
      var res = await fetch(path, {
        headers: { 'Authorization': 'Bearer ' + session.token }, signal: ctl.signal,
        credentials: 'omit', redirect: 'error'
      });
      if (res.status === 401) { unpaired(); return null; }
      if (!res.ok) return null;
      var url = URL.createObjectURL(await res.blob());
      viewUrls.push(url);
      return url;
    } catch (e) {
      return null;
    } finally {
      clearTimeout(timer);
    }
  }
  function localUrl(blob) {
    var url = URL.createObjectURL(blob);
    viewUrls.push(url);
    return url;
  }

  // ---- Waiting changes (IndexedDB, or memory where the browser has none) ----

  var DB_NAME = 'quor-field';
  var STORE = 'outbox';
  var dbPromise = null;
  var memoryQueue = [];
  var memorySeq = 0;

  function openDb() {
    if (dbPromise) return dbPromise;
    dbPromise = new Promise(function (resolve) {
      var req;
      try { req = indexedDB.open(DB_NAME, 1); } catch (e) { resolve(null); return; }
      req.onupgradeneeded = function () {
        req.result.createObjectStore(STORE, { keyPath: 'seq', autoIncrement: true });
      };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { resolve(null); };
      req.onblocked = function () { resolve(null); };
    });
    return dbPromise;
  }

  // One request on the store, answered with its result; null when the browser keeps no database.
  function request(mode, fn) {
    return openDb().then(function (db) {
      if (!db) return null;
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE, mode);
        var r = fn(tx.objectStore(STORE));
        tx.oncomplete = function () { resolve(r.result); };
        tx.onerror = function () { reject(tx.error); };
        tx.onabort = function () { reject(tx.error); };
      });
    });
  }

  // In the order they were made (the store's key counts up; what only memory holds comes last).
  async function queueAll() {
    var stored = null;
    try { stored = await request('readonly', function (s) { return s.getAll(); }); } catch (e) { stored = null; }
    return (stored || []).concat(memoryQueue);
  }
  async function queueAdd(rec) {
    var db = await openDb();
    if (db) {
      try {
        rec.seq = await request('readwrite', function (s) { return s.add(rec); });
        return;
      } catch (e) { /* storage refused (full): kept for this visit at least */ }
    }
    rec.seq = 1e9 + ++memorySeq;
    memoryQueue.push(rec);
  }
  async function queuePut(rec) {
    if (rec.seq >= 1e9) return;
    try { await request('readwrite', function (s) { return s.put(rec); }); } catch (e) { /* kept as it was */ }
  }
  async function queueDelete(seq) {
    memoryQueue = memoryQueue.filter(function (r) { return r.seq !== seq; });
    if (seq < 1e9) await request('readwrite', function (s) { return s.delete(seq); });
  }
  var queueAllSafe = queueAll;

  // A change made on top of one of this phone's own changes carries the state that change
  // produced, not the one read before it: from[state] = the state after it was applied.
  var ownStates = {};
  function resolveState(p, l, state) {
    var m = ownStates[p + '\n' + l] || {};
    var seen = 0;
    while (m[state] !== undefined && seen++ < 50) state = m[state];
    return state;
  }

  var retryTimer = 0;
  var retryDelay = RETRY_FIRST_MS;
  var flushing = null;
  var flushAgain = false;

  function flushSoon() {
    retryDelay = RETRY_FIRST_MS;
    flush();
  }

  function flush() {
    if (flushing) { flushAgain = true; return flushing; }
    flushing = (async function () {
      clearTimeout(retryTimer);
      retryTimer = 0;
      while (session.token) {
        var items = await queueAllSafe();
        if (!items.length) { retryDelay = RETRY_FIRST_MS; break; }
        var outcome = await sendOne(items[0]);
        if (outcome === 'kept') {
          retryTimer = setTimeout(flush, retryDelay);
          retryDelay = Math.min(retryDelay * 2, RETRY_MAX_MS);
          break;
        }
        if (outcome === 'unpaired') break;
      }
    })().catch(function () {
      retryTimer = setTimeout(flush, retryDelay);
    }).then(function () {
      flushing = null;
      return refreshWaiting();
    }).then(function () {
      if (flushAgain) { flushAgain = false; return flush(); }
    });
    return flushing;
  }

  // Sends the oldest waiting change: 'done' (answered, kept no longer), 'kept' (no answer or a
  // passing server error: sent again later) or 'unpaired'.
  async function sendOne(rec) {
    var r;
    try {
      if (rec.kind === 'repair') {
        r = await api('POST', leakApi(rec.p, rec.l) + '/repair', {
          json: {
            status: rec.status, note: rec.note, repairCost: rec.repairCost,
            state: rec.state, clientId: rec.clientId
          }
        });
      } else {
        r = await api('POST', leakApi(rec.p, rec.l) + '/photos', {
          blob: new Blob([rec.bytes], { type: rec.type }),
          headers: { 'X-Quor-Client-Id': rec.clientId },
          timeout: 120000
        });
      }
    } catch (e) {
      if (e instanceof Unreachable) { reachable = false; return 'kept'; }
      throw e;
    }
    reachable = true;
    if (r.status === 401) return 'unpaired';
    if (r.status >= 500 || r.status === 408 || r.status === 429) return 'kept';
    await queueDelete(rec.seq);
    if (rec.kind === 'repair' && r.status === 200 && r.data) await repairLanded(rec, r.data);
    else if (rec.kind === 'repair' && r.status === 409) repairConflict(rec, r.data || {});
    else if (rec.kind === 'photo' && (r.status === 201 || r.status === 200) && r.data) photoLanded(rec, r.data);
    else rejected(rec, r);
    return 'done';
  }

  async function repairLanded(rec, leak) {
    var key = rec.p + '\n' + rec.l;
    (ownStates[key] = ownStates[key] || {})[rec.state] = leak.state;
    // Later changes of this leak were made on top of this one: they are sent on its result.
    var items = await queueAll();
    for (var i = 0; i < items.length; i++) {
      var x = items[i];
      if (x.kind === 'repair' && x.p === rec.p && x.l === rec.l && x.state === rec.state) {
        x.state = leak.state;
        await queuePut(x);
      }
    }
    cachePut(leakApi(rec.p, rec.l), leak);
    viewEvent('landed', rec, leak);
  }

  function repairConflict(rec, data) {
    var current = data.leak || null;
    if (current) cachePut(leakApi(rec.p, rec.l), current);
    addProblem({
      kind: 'conflict', p: rec.p, l: rec.l, tag: rec.tag,
      mine: { statusText: rec.statusText, note: rec.note, repairCost: rec.repairCost },
      current: current ? {
        statusText: current.statusText || statusText(current.status),
        note: current.repairNote, repairCost: current.repairCost
      } : null
    });
    viewEvent('conflict', rec, data);
  }

  function photoLanded(rec, photo) {
    var path = leakApi(rec.p, rec.l);
    var kept = cacheGet(path);
    if (kept) {
      kept.repairPhotos = (kept.repairPhotos || []).filter(function (x) { return x.id !== photo.id; }).concat([photo]);
      cachePut(path, kept);
    }
    viewEvent('photo', rec, photo);
  }

  function rejected(rec, r) {
    var d = r.data || {};
    var msg;
    if (r.status === 422 && d.messages) {
      msg = Object.keys(d.messages).map(function (k) { return String(d.messages[k]); }).join(' ');
    } else if (r.status === 403 && d.error === 'view_only') msg = t('fieldNoEditing');
    else if (r.status === 404) msg = t('fieldNotFound');
    else if (r.status === 409 && d.error === 'full') msg = t('fieldPhotosFull');
    else if (r.status === 413) msg = t('fieldPhotoTooBig');
    else if (r.status === 415) msg = t('fieldPhotoType');
    else msg = d.message ? String(d.message) : t('fieldErrorStatus', r.status);
    // The form on screen shows its own errors beside its fields.
    if (viewEvent('rejected', rec, r, msg)) return;
    addProblem({ kind: 'rejected', p: rec.p, l: rec.l, tag: rec.tag, text: msg });
  }

  async function enqueue(rec) {
    await queueAdd(rec);
    await refreshWaiting();
    flushSoon();
    return flushing;
  }

  // ---- Problems that the crew has to see: conflicts and refused changes ----

  function problems() { return ls.json(KEY.problems, []); }
  function addProblem(p) {
    p.id = newId();
    var all = problems();
    all.push(p);
    ls.set(KEY.problems, JSON.stringify(all.slice(-20)));
    renderNotices();
  }
  function dropProblem(id) {
    ls.set(KEY.problems, JSON.stringify(problems().filter(function (p) { return p.id !== id; })));
    renderNotices();
  }

  function valuesList(v) {
    return h('dl', { class: 'facts compact' },
      h('dt', { text: t('fieldStatus') }), h('dd', { text: text(v.statusText) }),
      h('dt', { text: t('fieldRepairNote') }), h('dd', { class: 'multiline', text: text(v.note) }),
      h('dt', { text: t('fieldRepairCost') }), h('dd', { text: text(v.repairCost) }));
  }

  function renderNotices() {
    var box = $('notices');
    clear(box);
    if (!session.token) return;
    problems().forEach(function (p) {
      var dismiss = h('button', {
        type: 'button', class: 'button', text: t('fieldDismiss'),
        onclick: function () { dropProblem(p.id); }
      });
      var tag = p.tag || p.l;
      if (p.kind === 'conflict') {
        add(box, h('section', { class: 'notice conflict', role: 'alert', 'aria-labelledby': 'n-' + p.id },
          h('h2', { id: 'n-' + p.id, text: t('fieldConflictTitle') }),
          h('p', { text: t('fieldConflictText', tag) }),
          p.current ? [h('h3', { text: t('fieldConflictNow') }), valuesList(p.current)] : null,
          h('h3', { text: t('fieldConflictYours') }), valuesList(p.mine),
          h('div', { class: 'actions' },
            h('button', {
              type: 'button', class: 'button primary reload', text: t('fieldReloadLeak'),
              onclick: function () { go(leakPath(p.p, p.l), true); }
            }),
            dismiss)));
      } else {
        add(box, h('section', { class: 'notice rejected', role: 'alert', 'aria-labelledby': 'n-' + p.id },
          h('h2', { id: 'n-' + p.id, text: t('fieldRejectedTitle') }),
          h('p', { text: t('fieldRejectedText', tag, p.text) }),
          h('div', { class: 'actions' }, dismiss)));
      }
    });
  }

  // ---- The header: scan, waiting changes ----

  var waitingCount = 0;
  async function refreshWaiting() {
    var items = await queueAllSafe();
    waitingCount = items.length;
    var b = $('waiting');
    b.hidden = !session.token || waitingCount === 0;
    b.textContent = t('fieldWaiting', waitingCount);
    b.setAttribute('aria-label', t('fieldWaitingName', waitingCount));
    crowdHeader();
    var dlg = $('queue-dialog');
    if (dlg && dlg.open) fillQueueDialog(dlg, items);
    viewEvent('waiting', items);
  }

  function queueDialog() {
    var dlg = $('queue-dialog');
    if (!dlg) {
      dlg = h('dialog', { id: 'queue-dialog', class: 'sheet', 'aria-labelledby': 'queue-title' });
      document.body.appendChild(dlg);
    }
    return dlg;
  }

  function fillQueueDialog(dlg, items) {
    clear(dlg);
    var list = h('ol', { class: 'queue' });
    items.forEach(function (rec) {
      var what = rec.kind === 'photo' ? t('fieldQueuedPhoto')
        : [rec.statusText, rec.note, rec.repairCost].filter(function (x) { return x; }).join(' · ');
      add(list, h('li', null,
        h('div', { class: 'queue-text' },
          h('strong', { text: t('fieldLeakTitle', rec.tag || rec.l) }),
          h('span', { class: 'muted', text: what })),
        h('button', {
          type: 'button', class: 'button small', text: t('fieldDiscard'),
          'aria-label': t('fieldDiscardName', rec.tag || rec.l),
          onclick: function () { queueDelete(rec.seq).then(refreshWaiting); }
        })));
    });
    add(dlg, h('h2', { id: 'queue-title', text: t('fieldWaitingTitle') }),
      h('p', { text: items.length ? t('fieldWaitingHelp') : t('fieldWaitingNone') }),
      items.length ? list : null,
      h('div', { class: 'actions' },
        items.length ? h('button', {
          type: 'button', class: 'button primary', id: 'send-now', text: t('fieldSendNow'),
          onclick: function () { flushSoon(); }
        }) : null,
        h('button', {
          type: 'button', class: 'button', text: t('fieldClose'),
          onclick: function () { dlg.close(); }
        })));
  }

  async function openQueue() {
    var dlg = queueDialog();
    fillQueueDialog(dlg, await queueAllSafe());
    if (!dlg.open) dlg.showModal();
  }

  function crowdHeader() {
    $('scan').parentNode.classList.toggle('crowded', !$('waiting').hidden || !$('role-badge').hidden);
  }

  function setHeader() {
    var paired = !!session.token;
    $('scan').hidden = !paired;
    $('role-badge').hidden = !paired || canEdit();
    crowdHeader();
    document.querySelectorAll('[data-t]').forEach(function (el) {
      el.textContent = t(el.getAttribute('data-t'));
    });
  }

  // ---- Reading QR codes ----

  function scan() {
    var input = $('scan-input');
    input.value = '';
    input.click();
  }

  async function loadBitmap(file) {
    if (window.createImageBitmap) {
      try { return await createImageBitmap(file); } catch (e) { /* try an <img> */ }
    }
    return new Promise(function (resolve, reject) {
      var img = new Image();
      var url = URL.createObjectURL(file);
      img.onload = function () { URL.revokeObjectURL(url); resolve(img); };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error('image')); };
      img.src = url;
    });
  }

  function drawScaled(img, maxSide) {
    var w = img.width, h0 = img.height;
    var f = Math.min(1, maxSide / Math.max(w, h0));
    var c = document.createElement('canvas');
    c.width = Math.max(1, Math.round(w * f));
    c.height = Math.max(1, Math.round(h0 * f));
    c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
    return c;
  }

  // A camera picture is large; the code reader is fast on a smaller copy and needs the larger
  // ones only for a label far away.
  async function decodeQr(file) {
    if (typeof window.jsQR !== 'function') throw new Error('reader');
    var img = await loadBitmap(file);
    var sizes = [1000, 1800, 600];
    for (var i = 0; i < sizes.length; i++) {
      var c = drawScaled(img, sizes[i]);
      var d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
      var code = window.jsQR(d.data, c.width, c.height, { inversionAttempts: 'attemptBoth' });
      if (code && code.data) return code.data;
      if (Math.max(img.width, img.height) <= sizes[i]) break;
    }
    return null;
  }

  // What a code means: the page path it leads to, or null. A label holds
  // <address>/l/<project>/<leak> (whatever host: the path is what counts) or QUOR:<project>:<leak>;
  // the pairing code holds <address>/pair/<code>.
  function pathOfCode(raw) {
    var s = String(raw || '').trim();
    var m = /^QUOR:([^:]+):(.+)$/i.exec(s);
    if (m) return leakPath(m[1], m[2]);
    var path = s.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');
    var slash = path.indexOf('/');
    if (slash < 0) return null;
    path = path.slice(slash).replace(/[?#].*$/, '');
    m = /^\/l\/([^/]+)\/([^/]+)\/?$/.exec(path);
    if (m) return leakPath(decodeSegment(m[1]), decodeSegment(m[2]));
    m = /^\/pair\/([^/]+)\/?$/.exec(path);
    if (m) return '/pair/' + enc(decodeSegment(m[1]));
    return null;
  }

  function decodeSegment(s) {
    try { return decodeURIComponent(s); } catch (e) { return s; }
  }

  async function onScanPicked() {
    var input = $('scan-input');
    var file = input.files && input.files[0];
    if (!file) return;
    showScanMessage(t('fieldScanning'), false);
    var raw;
    try {
      raw = await decodeQr(file);
    } catch (e) {
      showScanMessage(e && e.message === 'reader' ? t('fieldScanNoReader') : t('fieldPhotoUnreadable'), true);
      return;
    }
    input.value = '';
    if (!raw) { showScanMessage(t('fieldScanNoCode'), true); return; }
    var path = pathOfCode(raw);
    if (!path) { showScanMessage(t('fieldScanNotLabel', raw), true); return; }
    hideScanMessage();
    go(path);
  }

  function showScanMessage(msg, isError) {
    var box = $('scan-message');
    if (!box) {
      box = h('p', { id: 'scan-message', class: 'scan-message', role: isError ? 'alert' : 'status' });
      $('notices').parentNode.insertBefore(box, $('notices'));
    }
    box.setAttribute('role', isError ? 'alert' : 'status');
    box.className = 'scan-message' + (isError ? ' error' : '');
    box.textContent = msg;
    box.hidden = false;
  }
  function hideScanMessage() {
    var box = $('scan-message');
    if (box) box.hidden = true;
  }

  // ---- Views ----

  var viewGen = 0;
  var viewHandlers = null;

  // Starts a new view: what the one before fetched for display is let go.
  function newView() {
    viewGen++;
    viewHandlers = null;
    viewUrls.forEach(function (u) { URL.revokeObjectURL(u); });
    viewUrls = [];
    var dlg = $('viewer');
    if (dlg && dlg.open) dlg.close();
    return viewGen;
  }

  // Tells the view on screen about a change that was sent; true when it showed it itself.
  function viewEvent(name) {
    var fn = viewHandlers && viewHandlers[name];
    if (!fn) return false;
    return !!fn.apply(null, Array.prototype.slice.call(arguments, 1));
  }

  var main;
  var moveFocus = false;

  function show() {
    clear(main);
    add.apply(null, [main].concat(Array.prototype.slice.call(arguments)));
    var h1 = moveFocus && main.querySelector('h1');
    if (h1) {
      h1.focus();
      moveFocus = false;
    }
  }

  function heading(txt) { return h('h1', { tabindex: '-1', text: txt }); }

  function link(href, props) {
    props = props || {};
    props.href = href;
    props.onclick = function (ev) {
      if (ev.defaultPrevented || ev.button !== 0 || ev.metaKey || ev.ctrlKey || ev.shiftKey || ev.altKey) return;
      ev.preventDefault();
      go(href);
    };
    var children = Array.prototype.slice.call(arguments, 2);
    return h.apply(null, ['a', props].concat(children));
  }

  function backLink(href, label) {
    return link(href, { class: 'back' }, h('span', { 'aria-hidden': 'true', text: '‹ ' }), label);
  }

  function loadingView() {
    show(h('p', { class: 'muted loading', text: t('fieldLoading') }));
  }

  function errorView(err, retry) {
    var msg = err === 'unreachable' ? t('fieldUnreachable')
      : err === 404 ? t('fieldNotFound') : t('fieldErrorStatus', err);
    show(backLink('/', t('fieldAllProjects')),
      h('p', { class: 'notice rejected', role: 'alert', text: msg }),
      h('button', { type: 'button', class: 'button primary', text: t('fieldRetry'), onclick: retry }));
  }

  function offlineNote(fresh) {
    return fresh ? null : h('p', { class: 'notice offline', role: 'status', text: t('fieldOffline') });
  }

  function projectName(p) {
    var list = cacheGet('/api/projects') || [];
    for (var i = 0; i < list.length; i++) if (list[i].id === p) return list[i].name;
    return null;
  }

  // Pairing help: shown without a token and once the server refused it.
  function pairHelpView(opts) {
    opts = opts || {};
    newView();
    setHeader();
    renderNotices();
    refreshWaiting();
    var input = h('input', {
      id: 'pair-code', name: 'code', type: 'text', autocomplete: 'off', autocapitalize: 'characters',
      spellcheck: 'false', 'aria-describedby': opts.error ? 'pair-error' : null
    });
    show(heading(t('fieldPairTitle')),
      opts.revoked ? h('p', { class: 'notice rejected', role: 'alert', text: t('fieldPairRevoked') }) : null,
      opts.error ? h('p', { id: 'pair-error', class: 'notice rejected', role: 'alert', text: opts.error }) : null,
      h('p', { class: 'pair-help', text: t('fieldPairHelp') }),
      h('button', {
        type: 'button', class: 'button primary wide', id: 'pair-scan', text: t('fieldPairScan'),
        onclick: scan
      }),
      h('form', {
        class: 'pair-form', onsubmit: function (ev) {
          ev.preventDefault();
          var code = input.value.trim();
          if (!code) { input.focus(); return; }
          var path = pathOfCode(code);
          go(path && path.indexOf('/pair/') === 0 ? path : '/pair/' + enc(code));
        }
      },
      h('label', { for: 'pair-code', text: t('fieldPairCode') }),
      h('div', { class: 'row' }, input,
        h('button', { type: 'submit', class: 'button', text: t('fieldPair') }))));
  }

  async function pairView(code) {
    var gen = newView();
    setHeader();
    show(heading(t('fieldPairTitle')), h('p', { class: 'muted', role: 'status', text: t('fieldPairing') }));
    var r;
    try {
      r = await api('POST', '/api/pair', { json: { code: code }, anonymous: true });
    } catch (e) {
      if (gen !== viewGen) return;
      show(heading(t('fieldPairTitle')),
        h('p', { class: 'notice rejected', role: 'alert', text: t('fieldUnreachable') }),
        h('button', {
          type: 'button', class: 'button primary', text: t('fieldRetry'),
          onclick: function () { pairView(code); }
        }));
      return;
    }
    if (gen !== viewGen) return;
    if (r.status === 200 && r.data && r.data.token) {
      savePairing(r.data);
      // The code is spent: the address bar and history keep the projects, not the code.
      history.replaceState(null, '', '/');
      setHeader();
      await loadTexts(true);
      setHeader();
      projectsView();
      announce(t('fieldPaired', session.device));
      flushSoon();
      return;
    }
    var msg = r.status === 410 ? t('fieldPairExpired')
      : r.status === 429 ? t('fieldPairTooMany') : t('fieldErrorStatus', r.status);
    history.replaceState(null, '', '/');
    pairHelpView({ error: msg });
  }

  async function projectsView() {
    var gen = newView();
    loadingView();
    var res = await getJson('/api/projects');
    if (gen !== viewGen) return;
    if (res.error) {
      if (res.error !== 'unpaired') errorView(res.error, projectsView);
      return;
    }
    var list = Array.isArray(res.data) ? res.data : [];
    var tagInput = h('input', { id: 'find-tag', type: 'search', name: 'tag', autocomplete: 'off', enterkeyhint: 'search' });
    var results = h('div', { id: 'find-results', 'aria-live': 'polite' });
    var cards = h('ul', { class: 'cards' });
    list.forEach(function (p) {
      add(cards, h('li', null, link('/p/' + enc(p.id), { class: 'card' },
        h('span', { class: 'card-title', text: p.name || p.id }),
        p.customer ? h('span', { class: 'muted', text: p.customer }) : null,
        h('span', { class: 'counts', text: t('fieldProjectCounts', p.leaks || 0, p.open || 0) }))));
    });
    show(heading(t('fieldProjects')), offlineNote(res.fresh),
      h('form', {
        class: 'find', role: 'search', onsubmit: function (ev) {
          ev.preventDefault();
          findTag(gen, list, tagInput.value.trim(), results);
        }
      },
      h('label', { for: 'find-tag', text: t('fieldFindTag') }),
      h('div', { class: 'row' }, tagInput, h('button', { type: 'submit', class: 'button', text: t('fieldFind') }))),
      results,
      list.length ? cards : h('p', { class: 'muted', text: t('fieldNoProjects') }),
      session.device ? h('p', { class: 'muted device', text: t('fieldPairedAs', session.device) }) : null);
  }

  // A label that cannot be scanned: its tag, typed. One leak with exactly that tag opens at once.
  async function findTag(gen, projects, q, box) {
    clear(box);
    if (!q) return;
    add(box, h('p', { class: 'muted', text: t('fieldLoading') }));
    var found = [];
    await Promise.all(projects.map(async function (p) {
      var res = await getJson('/api/projects/' + enc(p.id) + '/leaks?q=' + enc(q));
      var leaks = res.data || [];
      if (!res.fresh && !res.error) leaks = filterLeaks(leaks, q, '');
      leaks.forEach(function (l) { found.push({ p: p, leak: l }); });
    }));
    if (gen !== viewGen) return;
    var exact = found.filter(function (x) { return String(x.leak.tag).toLowerCase() === q.toLowerCase(); });
    if (exact.length === 1) { go(leakPath(exact[0].p.id, exact[0].leak.id)); return; }
    clear(box);
    if (!found.length) { add(box, h('p', { class: 'notice', role: 'status', text: t('fieldTagNotFound', q) })); return; }
    var ul = h('ul', { class: 'leaks' });
    found.forEach(function (x) { add(ul, leakRow(x.p.id, x.leak, x.p.name)); });
    add(box, h('h2', { text: t('fieldTagMatches', q) }), ul);
  }

  function filterLeaks(leaks, q, status) {
    var needle = q.toLowerCase();
    return leaks.filter(function (l) {
      if (status && l.status !== status) return false;
      if (!needle) return true;
      return String(l.tag || '').toLowerCase().indexOf(needle) >= 0 ||
        String(l.location || '').toLowerCase().indexOf(needle) >= 0;
    });
  }

  function statusChip(value, txt) {
    return h('span', { class: 'chip status-' + (STATUS_KEYS[value] ? value : 'other'), text: txt || statusText(value) });
  }

  function leakRow(p, l, projectLabel) {
    var meta = [l.lossText, l.assignee, l.due].filter(function (x) { return x; }).join(' · ');
    return h('li', null, link(leakPath(p, l.id), { class: 'leak-row' },
      h('span', { class: 'leak-line' },
        h('span', { class: 'leak-tag', text: l.tag || l.id }),
        h('span', { class: 'leak-cost', text: l.costText || '' })),
      l.location ? h('span', { class: 'leak-location', text: l.location }) : null,
      h('span', { class: 'leak-line meta' },
        statusChip(l.status, l.statusText),
        meta ? h('span', { class: 'muted', text: meta }) : null),
      projectLabel ? h('span', { class: 'muted', text: projectLabel }) : null));
  }

  async function leaksView(p) {
    var gen = newView();
    var params = new URLSearchParams(location.search);
    var q = params.get('q') || '';
    var status = params.get('status') || '';
    var name = projectName(p);
    var search = h('input', { id: 'leak-search', type: 'search', name: 'q', value: q, autocomplete: 'off', enterkeyhint: 'search' });
    var select = h('select', { id: 'status-filter', name: 'status' },
      h('option', { value: '', text: t('fieldAllStatuses') }),
      Object.keys(STATUS_KEYS).map(function (s) {
        return h('option', { value: s, text: statusText(s), selected: s === status });
      }));
    var count = h('p', { class: 'muted count', id: 'leak-count', role: 'status' });
    var listBox = h('div', { id: 'leak-list' });
    var title = heading(name || '');
    show(backLink('/', t('fieldAllProjects')), title,
      h('div', { class: 'filters', role: 'search' },
        h('div', { class: 'field' }, h('label', { for: 'leak-search', text: t('fieldSearchLeaks') }), search),
        h('div', { class: 'field' }, h('label', { for: 'status-filter', text: t('fieldStatusFilter') }), select)),
      count, listBox);
    if (!name) {
      getJson('/api/projects').then(function (r) {
        if (gen !== viewGen || !r.data) return;
        var n = projectName(p);
        if (n) title.textContent = n;
      });
    }

    var ask = 0;
    async function load() {
      var mine = ++ask;
      q = search.value.trim();
      status = select.value;
      var qs = new URLSearchParams();
      if (q) qs.set('q', q);
      if (status) qs.set('status', status);
      var query = qs.toString();
      history.replaceState(null, '', '/p/' + enc(p) + (query ? '?' + query : ''));
      var base = '/api/projects/' + enc(p) + '/leaks';
      var res = await getJson(base + '?' + new URLSearchParams({ q: q, status: status }).toString());
      if (res.error === 'unreachable' || (res.data && !res.fresh)) {
        // Offline: the whole list read earlier, searched here.
        var all = cacheGet(base + '?' + new URLSearchParams({ q: '', status: '' }).toString());
        if (all) res = { data: filterLeaks(all, q, status), fresh: false };
      }
      if (gen !== viewGen || mine !== ask) return;
      clear(listBox);
      if (res.error) {
        if (res.error !== 'unpaired') {
          add(listBox, h('p', { class: 'notice rejected', role: 'alert', text: res.error === 404 ? t('fieldNotFound') : t('fieldUnreachable') }),
            h('button', { type: 'button', class: 'button', text: t('fieldRetry'), onclick: load }));
        }
        count.textContent = '';
        return;
      }
      var leaks = Array.isArray(res.data) ? res.data : [];
      add(listBox, offlineNote(res.fresh));
      count.textContent = t('fieldLeakCount', leaks.length);
      if (!leaks.length) { add(listBox, h('p', { class: 'muted', text: t('fieldNoLeaks') })); return; }
      var ul = h('ul', { class: 'leaks' });
      // In the server's order: yearly cost, highest first.
      leaks.forEach(function (l) { add(ul, leakRow(p, l)); });
      add(listBox, ul);
    }
    var debounce = 0;
    search.addEventListener('input', function () { clearTimeout(debounce); debounce = setTimeout(load, 250); });
    search.addEventListener('search', function () { clearTimeout(debounce); load(); });
    select.addEventListener('change', load);
    await load();
  }

  async function leakView(p, l) {
    var gen = newView();
    loadingView();
    var res = await getJson(leakApi(p, l));
    if (gen !== viewGen) return;
    if (res.error) {
      if (res.error !== 'unpaired') errorView(res.error, function () { leakView(p, l); });
      return;
    }
    var items = await queueAllSafe();
    if (gen !== viewGen) return;
    renderLeak(gen, p, l, res.data, res.fresh, items);
  }

  function renderLeak(gen, p, l, leak, fresh, queued) {
    var tag = leak.tag || leak.id || l;
    var pending = queued.filter(function (x) { return x.p === p && x.l === l; });
    var pendingRepair = pending.filter(function (x) { return x.kind === 'repair'; }).pop();
    var repairPhotos = Array.isArray(leak.repairPhotos) ? leak.repairPhotos.slice() : [];
    var name = projectName(p);

    var facts = h('dl', { class: 'facts' });
    [
      ['fieldLocation', leak.location], ['fieldGroup', leak.group], ['fieldGrade', leak.grade],
      ['fieldLoss', leak.lossText], ['fieldCostPerYear', leak.costText],
      ['fieldEnergyPerYear', leak.energyText], ['fieldCo2PerYear', leak.co2Text],
      ['fieldStatus', null], ['fieldAssignee', leak.assignee], ['fieldDue', leak.due],
      ['fieldNote', leak.note], ['fieldRepairCost', leak.repairCost]
    ].forEach(function (row) {
      var dd = row[0] === 'fieldStatus' ? h('dd', null, statusChip(leak.status, leak.statusText))
        : h('dd', { class: row[0] === 'fieldNote' ? 'multiline' : null, text: text(row[1]) });
      add(facts, h('div', { class: 'fact fact-' + row[0].slice(5).toLowerCase() }, h('dt', { text: t(row[0]) }), dd));
    });

    // Pictures fetched once per view, however often the repair photos are drawn again.
    var fetched = {};
    function media(path) { return fetched[path] || (fetched[path] = mediaUrl(path)); }
    var previews = {};
    function preview(rec) { return previews[rec.clientId] || (previews[rec.clientId] = localUrl(new Blob([rec.bytes], { type: rec.type }))); }

    var photos = Array.isArray(leak.photos) ? leak.photos : [];
    var memos = Array.isArray(leak.memos) ? leak.memos : [];
    var photoSection = photos.length ? h('section', { class: 'block', 'aria-labelledby': 'photos-h' },
      h('h2', { id: 'photos-h', text: t('fieldPhotos') }),
      h('div', { class: 'thumbs' }, photos.map(function (ph, i) {
        return thumbButton(ph, t('fieldPhotoOpen', i + 1), t('fieldPhotoTitle', i + 1, tag), media);
      }))) : null;
    var memoSection = memos.length ? h('section', { class: 'block', 'aria-labelledby': 'memos-h' },
      h('h2', { id: 'memos-h', text: t('fieldMemos') }),
      memos.map(function (m, i) { return memoPlayer(m, i + 1); })) : null;

    var repairThumbs = h('div', { class: 'thumbs', id: 'repair-thumbs' });
    var photoCount = h('p', { class: 'muted', id: 'photo-count' });
    var photoInput = h('input', { type: 'file', id: 'photo-input', accept: 'image/*', capture: 'environment', hidden: true });
    var addPhoto = h('button', {
      type: 'button', class: 'button wide', id: 'add-photo', text: t('fieldAddPhoto'),
      'aria-describedby': 'photo-count',
      onclick: function () { photoInput.value = ''; photoInput.click(); }
    });
    var repairSection = h('section', { class: 'block', 'aria-labelledby': 'repair-photos-h' },
      h('h2', { id: 'repair-photos-h', text: t('fieldRepairPhotos') }), repairThumbs,
      canEdit() ? [photoCount, addPhoto, photoInput] : null);

    function renderRepairPhotos(items) {
      clear(repairThumbs);
      var waiting = items.filter(function (x) { return x.kind === 'photo' && x.p === p && x.l === l; });
      repairPhotos.forEach(function (ph, i) {
        add(repairThumbs, thumbButton(ph, t('fieldRepairPhotoOpen', i + 1), t('fieldRepairPhotoOpen', i + 1), media));
      });
      waiting.forEach(function (rec) {
        add(repairThumbs, h('figure', { class: 'thumb waiting-photo' },
          h('img', { src: preview(rec), alt: t('fieldQueuedPhoto'), width: '160', height: '120' }),
          h('figcaption', { class: 'chip status-waiting', text: t('fieldPhotoWaiting') })));
      });
      var n = repairPhotos.length + waiting.length;
      if (!n) add(repairThumbs, h('p', { class: 'muted', text: t('fieldNoRepairPhotos') }));
      var full = n >= MAX_REPAIR_PHOTOS;
      photoCount.textContent = full ? t('fieldPhotosFull') : n ? t('fieldPhotoCount', n) : '';
      photoCount.hidden = !photoCount.textContent;
      addPhoto.disabled = full;
      addPhoto.hidden = full;
    }
    renderRepairPhotos(queued);

    var form = canEdit() ? repairForm(gen, p, l, leak, pendingRepair) : null;
    photoInput.addEventListener('change', function () {
      var file = photoInput.files && photoInput.files[0];
      if (file) addRepairPhoto(p, l, tag, file, photoCount);
    });

    show(backLink('/p/' + enc(p), name || t('fieldAllProjects')),
      heading(t('fieldLeakTitle', tag)),
      offlineNote(fresh),
      facts, photoSection, memoSection, repairSection, form ? form.el : null);

    viewHandlers = {
      landed: function (rec, newLeak) {
        if (rec.p !== p || rec.l !== l) return false;
        if (form && form.dirty()) { form.rebase(newLeak.state); form.say(t('fieldSaved')); return true; }
        queueAllSafe().then(function (items) {
          if (gen !== viewGen) return;
          var focusSave = document.activeElement && document.activeElement.id === 'save';
          renderLeak(gen, p, l, newLeak, true, items);
          var f = $('form-message');
          if (f) f.textContent = t('fieldSaved');
          if (focusSave && $('save')) $('save').focus();
          announce(t('fieldSaved'));
        });
        return true;
      },
      conflict: function (rec) {
        if (rec.p !== p || rec.l !== l || !form) return false;
        form.say('');
        window.scrollTo(0, 0);
        return true;
      },
      rejected: function (rec, r, msg) {
        if (rec.p !== p || rec.l !== l || !form || rec.kind !== 'repair' || r.status !== 422) return false;
        form.showErrors((r.data && r.data.messages) || {}, msg);
        return true;
      },
      photo: function (rec, photo) {
        if (rec.p !== p || rec.l !== l) return false;
        repairPhotos = repairPhotos.filter(function (x) { return x.id !== photo.id; }).concat([photo]);
        return true;
      },
      waiting: function (items) {
        renderRepairPhotos(items);
        if (form) form.waiting(items.some(function (x) { return x.kind === 'repair' && x.p === p && x.l === l; }));
      }
    };
    if (form) form.waiting(!!pendingRepair);
  }

  function thumbButton(ph, label, title, media) {
    var img = h('img', { alt: '', width: '160', height: '120' });
    var b = h('button', {
      type: 'button', class: 'thumb', 'aria-label': label,
      onclick: function () { openViewer(ph.full || ph.thumb, title); }
    }, img);
    media(ph.thumb || ph.full).then(function (u) {
      if (u) img.src = u;
      else add(b, h('span', { class: 'muted small', text: t('fieldPictureCannotLoad') }));
    });
    return b;
  }

  function memoPlayer(m, n) {
    var id = 'memo-' + n;
    var audio = h('audio', { controls: true, preload: 'metadata', 'aria-labelledby': id });
    var box = h('div', { class: 'memo' }, h('span', { id: id, class: 'memo-label', text: t('fieldMemo', n) }), audio);
    mediaUrl(m.url).then(function (u) {
      if (u) audio.src = u;
      else { audio.remove(); add(box, h('span', { class: 'muted', text: t('fieldMemoCannotPlay') })); }
    });
    return box;
  }

  async function openViewer(path, title) {
    var dlg = $('viewer');
    if (!dlg) {
      dlg = h('dialog', { id: 'viewer', class: 'viewer', 'aria-labelledby': 'viewer-title' });
      document.body.appendChild(dlg);
      dlg.addEventListener('click', function (ev) { if (ev.target === dlg) dlg.close(); });
    }
    clear(dlg);
    var img = h('img', { alt: title, id: 'viewer-image' });
    var note = h('p', { class: 'muted', text: t('fieldLoading') });
    add(dlg, h('div', { class: 'viewer-bar' },
      h('h2', { id: 'viewer-title', text: title }),
      h('button', { type: 'button', class: 'button', id: 'viewer-close', text: t('fieldClose'), onclick: function () { dlg.close(); } })),
      note, img);
    if (!dlg.open) dlg.showModal();
    var u = await mediaUrl(path);
    if (u) { img.src = u; note.remove(); } else note.textContent = t('fieldPictureCannotLoad');
  }

  function repairForm(gen, p, l, leak, pending) {
    var statuses = (Array.isArray(leak.statuses) && leak.statuses.length ? leak.statuses
      : ['assigned', 'repaired', 'deferred'].map(function (v) { return { value: v }; }))
      .filter(function (s) { return s && s.value && !NEVER_SET[s.value]; });
    // The form edits the repair: its note is the repair's, not the survey's (shown among the facts).
    var shown = pending || { status: leak.status, note: leak.repairNote || '', repairCost: leak.repairCost || '' };
    var baseState = leak.state;
    var msg = h('p', { class: 'form-message', id: 'form-message', role: 'status' });
    var pendingNote = h('p', { class: 'notice waiting-note', id: 'pending-note', hidden: true, text: t('fieldPendingHere') });
    var statusError = h('p', { class: 'field-error', id: 'status-error', hidden: true });
    var costError = h('p', { class: 'field-error', id: 'cost-error', hidden: true });
    var note = h('textarea', { id: 'note', name: 'note', rows: '3' });
    note.value = shown.note || '';
    var cost = h('input', {
      id: 'repair-cost', name: 'repairCost', type: 'text', inputmode: 'decimal', autocomplete: 'off',
      value: shown.repairCost === null || shown.repairCost === undefined ? '' : String(shown.repairCost),
      'aria-describedby': 'cost-error'
    });
    var radios = statuses.map(function (s) {
      var id = 'status-' + s.value;
      return h('div', { class: 'choice' },
        h('input', { type: 'radio', name: 'status', id: id, value: s.value, checked: s.value === shown.status }),
        h('label', { for: id, text: s.text || statusText(s.value) }));
    });
    var save = h('button', { type: 'submit', class: 'button primary wide', id: 'save', text: t('fieldSave') });
    var initial = null;

    function values() {
      var checked = el.querySelector('input[name=status]:checked');
      return { status: checked ? checked.value : '', note: note.value, repairCost: cost.value.trim() };
    }

    function setError(box, input, txt) {
      box.textContent = txt || '';
      box.hidden = !txt;
      if (input) {
        if (txt) input.setAttribute('aria-invalid', 'true');
        else input.removeAttribute('aria-invalid');
      }
    }

    var el = h('form', {
      class: 'block repair-form', id: 'repair-form', 'aria-labelledby': 'repair-h', novalidate: true,
      onsubmit: async function (ev) {
        ev.preventDefault();
        var v = values();
        setError(statusError, null, '');
        setError(costError, cost, '');
        if (!v.status) {
          setError(statusError, null, t('fieldChooseStatus'));
          var first = el.querySelector('input[name=status]');
          if (first) first.focus();
          return;
        }
        var chosen = statuses.filter(function (s) { return s.value === v.status; })[0] || {};
        var rec = {
          kind: 'repair', p: p, l: l, tag: leak.tag || l, status: v.status,
          statusText: chosen.text || statusText(v.status), note: v.note, repairCost: v.repairCost,
          state: resolveState(p, l, baseState), clientId: newId(), made: Date.now()
        };
        save.disabled = true;
        msg.textContent = t('fieldSending');
        initial = JSON.stringify(v);
        await enqueue(rec);
        if (gen !== viewGen) return;
        save.disabled = false;
        var items = await queueAllSafe();
        if (gen !== viewGen) return;
        if (items.some(function (x) { return x.clientId === rec.clientId; })) {
          msg.textContent = t('fieldKept');
          announce(t('fieldKept'));
        }
      }
    },
    h('h2', { id: 'repair-h', text: t('fieldRecordRepair') }),
    pendingNote,
    h('fieldset', { class: 'choices', 'aria-describedby': 'status-error' },
      h('legend', { text: t('fieldStatus') }), radios, statusError),
    h('div', { class: 'field' }, h('label', { for: 'note', text: t('fieldRepairNote') }), note),
    h('div', { class: 'field' }, h('label', { for: 'repair-cost', text: t('fieldRepairCost') }), cost, costError),
    save, msg);
    initial = JSON.stringify(values());

    return {
      el: el,
      dirty: function () { return JSON.stringify(values()) !== initial; },
      rebase: function (state) { baseState = state; },
      say: function (s) { msg.textContent = s; },
      waiting: function (on) { pendingNote.hidden = !on; },
      showErrors: function (messages, fallback) {
        msg.textContent = '';
        var costMsg = messages.repairCost;
        var other = Object.keys(messages).filter(function (k) { return k !== 'repairCost'; })
          .map(function (k) { return String(messages[k]); }).join(' ');
        if (costMsg) { setError(costError, cost, String(costMsg)); cost.focus(); }
        if (other || !costMsg) {
          msg.textContent = other || fallback || t('fieldInvalid');
          msg.classList.add('error');
        }
        announce(costMsg || other || fallback || t('fieldInvalid'));
      }
    };
  }

  // A photo kept as bytes until it is sent, so it survives a reload. One the server would not
  // take as it is (a kind it does not read, or too large) is redrawn as a JPEG first.
  async function addRepairPhoto(p, l, tag, file, msgEl) {
    var blob = file;
    if (!PHOTO_TYPES[file.type] || file.size > PHOTO_MAX_BYTES) {
      try {
        blob = await reencode(file);
      } catch (e) {
        msgEl.textContent = t('fieldPhotoUnreadable');
        return;
      }
    }
    var rec = {
      kind: 'photo', p: p, l: l, tag: tag, type: blob.type, bytes: await blob.arrayBuffer(),
      clientId: newId(), made: Date.now()
    };
    // Shown at once as waiting (the queue's listeners draw it), then sent.
    await enqueue(rec);
  }

  async function reencode(file) {
    var img = await loadBitmap(file);
    var c = drawScaled(img, 3000);
    return new Promise(function (resolve, reject) {
      c.toBlob(function (b) { if (b) resolve(b); else reject(new Error('encode')); }, 'image/jpeg', 0.85);
    });
  }

  // ---- Routing ----

  function go(path, force) {
    if (path !== location.pathname + location.search || force) {
      if (path === location.pathname + location.search) history.replaceState(null, '', path);
      else history.pushState(null, '', path);
    }
    moveFocus = true;
    route();
  }

  function route() {
    hideScanMessage();
    setHeader();
    renderNotices();
    var path = location.pathname;
    var m = /^\/pair\/([^/]+)\/?$/.exec(path);
    if (m) { pairView(decodeSegment(m[1])); return; }
    if (!session.token) { pairHelpView(); return; }
    m = /^\/l\/([^/]+)\/([^/]+)\/?$/.exec(path);
    if (m) { leakView(decodeSegment(m[1]), decodeSegment(m[2])); return; }
    m = /^\/p\/([^/]+)\/?$/.exec(path);
    if (m) { leaksView(decodeSegment(m[1])); return; }
    projectsView();
  }

  // Texts: the ones kept from last time at once; without any, a short wait for the server's.
  async function loadTexts(wait) {
    var kept = ls.json(KEY.texts + LANG, null);
    if (kept) texts = kept;
    var fetching = (async function () {
      try {
        var r = await api('GET', '/api/texts?lang=' + enc(LANG), { timeout: 4000, anonymous: !session.token });
        if (r.status === 200 && r.data && typeof r.data === 'object') {
          ls.set(KEY.texts + LANG, JSON.stringify(r.data));
          return r.data;
        }
      } catch (e) { /* the built-in English stays */ }
      return null;
    })();
    if (kept && !wait) return;
    var fresh = await fetching;
    if (fresh) texts = fresh;
  }

  async function refreshSession() {
    try {
      var r = await api('GET', '/api/session');
      if (r.status === 200 && r.data) {
        session.device = r.data.device || session.device;
        session.role = r.data.role === 'repair' ? 'repair' : 'view';
        ls.set(KEY.device, session.device);
        ls.set(KEY.role, session.role);
        return true;
      }
      return r.status !== 401;
    } catch (e) {
      return true; // offline: the role stored at pairing holds
    }
  }

  async function start() {
    main = $('main');
    document.documentElement.lang = LANG === 'zh' ? 'zh-CN' : LANG;
    $('scan').addEventListener('click', scan);
    $('scan-input').addEventListener('change', onScanPicked);
    $('waiting').addEventListener('click', openQueue);
    $('home').addEventListener('click', function (ev) {
      if (ev.button !== 0 || ev.metaKey || ev.ctrlKey || ev.shiftKey || ev.altKey) return;
      ev.preventDefault();
      go('/');
    });
    window.addEventListener('popstate', function () { moveFocus = true; route(); });
    window.addEventListener('online', flushSoon);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'visible') flush();
    });
    var waits = [loadTexts(false)];
    var pairing = /^\/pair\//.test(location.pathname);
    if (session.token && !pairing) waits.push(refreshSession());
    var results = await Promise.all(waits);
    setHeader();
    if (session.token && !pairing && results[1] === false) return; // refused: pairing help shown
    route();
    await refreshWaiting();
    if (session.token) flush();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
