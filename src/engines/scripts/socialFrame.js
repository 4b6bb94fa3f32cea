// The frame every social video reader runs in. What a reader finds is kept in
// window.__mvv for as long as the page stays, so each run answers everything found on the
// page so far, in the order first found; the engine's seen set drops the repeats. The
// page's own data answers are caught by hooks on fetch and XMLHttpRequest, installed once
// per page: this runs in the page's main world, where the site's code calls them.
//
// The site's reader, which follows this frame, calls socialFrame(site) with:
//   members()      the site's own members of the page global
//   answers        the pattern of the request addresses whose answers are kept
//   marker(text)   whether an answer text holds anything worth reading
//   counted(state) called for every caught answer before the marker test (optional)
//   json           whether an answer of the response type "json" is kept too
//   lines          whether a text that is no JSON is read line by line (after "for (;;);")
//   depth          how deep a parsed text is walked
//   visit(state, object, context)  reads one object of the walk; answers the context its
//                  members are walked with
//   pageData(state, text, readText) reads, when it wants, the text of a data script the page
//                  carries itself; each such script comes once (optional)
//   cards(state)   reads the cards on screen
//   after(state)   runs after every read (optional)
//   row(key, row)  the answered form of a row of the map (optional)

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// 613K views, 1.2M: the number with its letter's factor.
const countOf = text => {
    const match = /([\d.,]+)\s*([KMB])?/i.exec(String(text || ''));
    if (!match)
        return 0;
    const number = parseFloat(match[1].replace(/,/g, ''));
    if (!isFinite(number))
        return 0;
    const factor = {k: 1e3, m: 1e6, b: 1e9}[(match[2] || '').toLowerCase()] || 1;
    return Math.round(number * factor);
};

// 1:02:03 or 4:05: colon-separated parts folded as base-60 digits.
const clockOf = text => String(text || '').split(':').reduce((total, part) => total * 60 + (parseInt(part, 10) || 0), 0);

// Seconds since 1970 as ISO-8601; "" for none.
const isoOf = seconds => {
    const number = Number(seconds);
    if (!number || !isFinite(number))
        return '';
    try {
        return new Date(number * 1000).toISOString();
    } catch (e) {
        return '';
    }
};

// The first argument's value at a member path, or undefined.
const at = (value, ...path) => {
    let current = value;
    for (const name of path) {
        if (current === null || typeof current !== 'object')
            return undefined;
        current = current[name];
    }
    return current;
};

const tidy = (text, limit) => String(text || '').replace(/\s+/g, ' ').trim().slice(0, limit);

// What is already there stays; a later sighting fills only what is empty.
const filled = (old, row) => {
    const out = Object.assign({}, row, old || {});
    for (const [name, value] of Object.entries(row)) {
        if (!out[name] && value)
            out[name] = value;
    }
    return out;
};

// The texts of the innermost div and span elements, where lengths and counts are written.
const innerTexts = element => Array.from(element.querySelectorAll('div, span'))
    .filter(node => !node.firstElementChild)
    .map(node => (node.textContent || '').trim())
    .filter(text => text);

const socialFrame = async site => {
    let state = window.__mvv;
    if (!state) {
        state = Object.assign({map: new Map(), texts: [], hooked: false}, site.pageData ? {done: new WeakSet()} : {},
                              site.members ? site.members() : {});
        window.__mvv = state;
    }

    const keep = text => {
        if (typeof text === 'string' && text.length > 40 && site.marker(text))
            state.texts.push(text);
    };
    const wanted = address => {
        try {
            return site.answers.test(String(address || ''));
        } catch (e) {
            return false;
        }
    };
    const caught = text => {
        if (site.counted)
            site.counted(state);
        keep(text);
    };

    if (!state.hooked) {
        state.hooked = true;
        const pageFetch = window.fetch;
        if (typeof pageFetch === 'function') {
            window.fetch = async function (...args) {
                // Called as a plain function by most pages; the page's fetch wants the window.
                const response = await pageFetch.apply(window, args);
                try {
                    const first = args[0];
                    const address = typeof first === 'string' ? first : (first && (first.url || first.href));
                    if (wanted(address))
                        response.clone().text().then(caught, () => {});
                } catch (e) {
                }
                return response;
            };
        }
        const open = XMLHttpRequest.prototype.open;
        const send = XMLHttpRequest.prototype.send;
        XMLHttpRequest.prototype.open = function (method, address, ...rest) {
            try {
                this.__mvu = String(address);
            } catch (e) {
            }
            return open.call(this, method, address, ...rest);
        };
        XMLHttpRequest.prototype.send = function (...args) {
            try {
                this.addEventListener('load', () => {
                    try {
                        if (!wanted(this.__mvu))
                            return;
                        if (this.responseType === '' || this.responseType === 'text')
                            caught(this.responseText);
                        else if (site.json && this.responseType === 'json' && this.response)
                            caught(JSON.stringify(this.response));
                    } catch (e) {
                    }
                });
            } catch (e) {
            }
            return send.apply(this, args);
        };
    }

    const walk = (value, depth, context) => {
        if (depth > site.depth || value === null || typeof value !== 'object')
            return;
        if (Array.isArray(value)) {
            for (const item of value)
                walk(item, depth + 1, context);
            return;
        }
        const inner = site.visit(state, value, context);
        for (const name of Object.keys(value))
            walk(value[name], depth + 1, inner);
    };

    const readText = text => {
        let body = String(text || '');
        if (site.lines)
            body = body.replace(/^for \(;;\);/, '');
        try {
            walk(JSON.parse(body), 0, {});
            return;
        } catch (e) {
            if (!site.lines)
                return;
        }
        for (const line of body.split('\n')) {
            let parsed;
            try {
                parsed = JSON.parse(line);
            } catch (e) {
                continue;
            }
            walk(parsed, 0, {});
        }
    };

    const read = () => {
        if (site.pageData) {
            for (const element of document.querySelectorAll('script[type="application/json"]')) {
                if (state.done.has(element))
                    continue;
                state.done.add(element);
                site.pageData(state, element.textContent || '', readText);
            }
        }
        while (state.texts.length)
            readText(state.texts.shift());
        site.cards(state);
        if (site.after)
            site.after(state);
    };

    read();
    if (typeof SWEEP !== 'undefined' && SWEEP) {
        for (let step = 0; step < 40; ++step) {
            const height = document.documentElement.scrollHeight;
            if (innerHeight + scrollY >= height - 40)
                break;
            scrollBy(0, Math.round(innerHeight * 0.85));
            await sleep(350);
            read();
        }
    }

    const rows = [];
    for (const [key, row] of state.map) {
        const answered = site.row ? site.row(key, row) : row;
        if (answered.thumb || answered.full)
            rows.push(answered);
    }
    return JSON.stringify(rows);
};
