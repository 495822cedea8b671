// The field page's script. The page is filled in by later work; for now the script only marks
// that it ran, which a browser test can see under the page's Content-Security-Policy.
"use strict";
document.documentElement.dataset.ready = "1";
