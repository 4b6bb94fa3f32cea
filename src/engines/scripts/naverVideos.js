// Naver's video search page: round after round, reads the video items the page shows and
// scrolls it to the bottom so it adds more, stopping after ROUNDS rounds or once three rounds
// in a row brought nothing new. View counts and dates are read as Naver writes them in Korean.
// Answers a JSON array of rows in the order first seen.
const ROUNDS = __ROUNDS__;
const IDLE_ROUNDS = 3;
const ROUND_GAP = 1500;
const PROXY_HOST = 'search.pstatic.net';
const ITEMS = '[data-template-id="videoItem"]._svp_item, ._svp_item';
const LINKS = 'a._svp_trigger[href], a[data-video-selector][href]';
const TITLES = '.fds-video-title-with-profile a span, .fds-video-title-with-profile a';
// Korean for "views", its counter "times", "ago", and the link's "opens a new window".
const VIEWS = '조회수';
const TIMES = '회';
const AGO = '전';
const NEW_WINDOW = '새 창 열림';
const UNITS = {'천': 1e3, '만': 1e4, '억': 1e8};

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The proxy serves a picture named by its "src" item; that picture is the thumbnail.
const thumbOf = link => {
    const img = link.querySelector('img');
    const address = img ? (img.getAttribute('src') || img.getAttribute('data-src') || '') : '';
    try {
        const url = new URL(address, location.href);
        const inner = url.searchParams.get('src');
        if (url.hostname === PROXY_HOST && inner)
            return inner;
    } catch (e) {
    }
    return address;
};

// The registration time in the item's send data, as Korean time.
const dateOf = item => {
    const data = item.querySelector('textarea[name="sendData"]');
    if (!data)
        return '';
    try {
        const parsed = JSON.parse(decodeURIComponent(data.value.replace(/\+/g, ' ')));
        const first = Array.isArray(parsed) ? parsed[0] : null;
        if (!first || typeof first !== 'object')
            return '';
        const stamp = [first.cntsFstRgstYmdtc, first.cntsLstModYmdtc]
            .map(value => (value === undefined || value === null) ? '' : String(value))
            .find(value => /^\d{14}$/.test(value));
        if (!stamp)
            return '';
        return stamp.slice(0, 4) + '-' + stamp.slice(4, 6) + '-' + stamp.slice(6, 8) + 'T' + stamp.slice(8, 10) + ':' +
            stamp.slice(10, 12) + ':' + stamp.slice(12, 14) + '+09:00';
    } catch (e) {
        return '';
    }
};

const secondsOf = link => {
    const clock = (link.innerText || '').split('\n').map(line => line.trim()).find(line => /^\d{1,2}(:\d\d){1,2}$/.test(line));
    return clock ? clock.split(':').reduce((total, piece) => total * 60 + Number(piece), 0) : 0;
};

const viewsOf = leaves => {
    const said = leaves.find(leaf => leaf.startsWith(VIEWS));
    if (!said)
        return 0;
    const found = /([\d,.]+)\s*([천만억])?/.exec(said.split(VIEWS).join('').split(TIMES).join(''));
    if (!found)
        return 0;
    const number = parseFloat(found[1].replace(/,/g, ''));
    return Number.isFinite(number) ? Math.round(number * (UNITS[found[2]] || 1)) : 0;
};

const ageOf = leaves => leaves.find(leaf => leaf.endsWith(AGO) || /^\d{4}\. ?\d{1,2}\. ?\d{1,2}\.?$/.test(leaf)) || '';

const titleOf = (item, link) => {
    const title = item.querySelector(TITLES);
    if (title)
        return title.textContent.split(NEW_WINDOW).join('').trim();
    const img = link.querySelector('img');
    return img ? (img.getAttribute('alt') || '') : '';
};

const rows = [];
const taken = new Set();

const read = () => {
    for (const item of document.querySelectorAll(ITEMS)) {
        const link = item.querySelector(LINKS) || item.querySelector('a[href^="http"]');
        if (!link)
            continue;
        const page = link.href;
        if (!page || taken.has(page))
            continue;
        const leaves = Array.from(item.querySelectorAll('span'))
            .filter(span => span.childElementCount === 0)
            .map(span => span.textContent.trim())
            .filter(text => text);
        let site = '';
        try {
            site = new URL(page).hostname.replace(/^(www|m)\./, '');
        } catch (e) {
        }
        taken.add(page);
        rows.push({
            kind: 'video',
            page,
            thumb: thumbOf(link),
            title: titleOf(item, link),
            site,
            by: item.getAttribute('profileimagealt') || '',
            dur: secondsOf(link),
            views: viewsOf(leaves),
            date: dateOf(item) || ageOf(leaves),
            full: '',
            w: 0,
            h: 0,
        });
    }
};

let idle = 0;
for (let round = 0; round < ROUNDS && idle < IDLE_ROUNDS; round++) {
    const before = rows.length;
    read();
    idle = rows.length === before ? idle + 1 : 0;
    window.scrollTo(0, document.documentElement.scrollHeight);
    await sleep(ROUND_GAP);
}
return JSON.stringify(rows);
