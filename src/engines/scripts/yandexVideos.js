// Yandex's video search page: reads each result's box (the address of the video on its own
// site, its poster, facts), then presses "More videos" up to MORE times within 55 s, reading
// what each press adds. Answers the JSON list of all rows, each page once.
const MORE = __MORE__;
const LIMIT_MS = 55000;
const LINKS = 'a.VideoSnippet-Thumb, a.VideoThumb3';
const OWN = /(^|\.)(yandex\.[a-z]{2,3}(\.[a-z]{2})?|ya\.ru|yastatic\.net|yandex\.net)$/i;
const SITE = 'yandex.com';
const BUTTON_WORDS = ['more videos', 'show more', 'ещё видео', 'еще видео', 'показать ещё'];

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const absolute = address => {
    try {
        return new URL(String(address).startsWith('//') ? 'https:' + address : address, location.href).href;
    } catch (e) {
        return '';
    }
};
const hostOf = address => {
    try {
        return new URL(address).hostname;
    } catch (e) {
        return '';
    }
};
const looksVideo = address => {
    try {
        const url = new URL(address);
        return (url.pathname === '/watch' && url.searchParams.has('v')) || url.hostname === 'youtu.be'
            || /\/video|\/shorts\/|\/reel|\/clip|\/embed\/|\/\d{5,}/.test(url.pathname);
    } catch (e) {
        return false;
    }
};
const clock = text => {
    const found = String(text || '').match(/(?:(\d+):)?(\d{1,2}):(\d{2})/);
    return found ? Number(found[1] || 0) * 3600 + Number(found[2]) * 60 + Number(found[3]) : 0;
};
const views = text => {
    const found = text.replace(/,/g, '').match(/([\d.]+)\s*(thousand|million|billion|mln|bln|k|m|b)?\s*views/i);
    if (!found)
        return 0;
    const unit = (found[2] || '').toLowerCase();
    const times = { thousand: 1e3, k: 1e3, million: 1e6, m: 1e6, mln: 1e6, billion: 1e9, b: 1e9, bln: 1e9 }[unit] || 1;
    return Math.round(Number(found[1]) * times) || 0;
};
// The poster server's sized pictures also come at their original size.
const original = address => address.replace(/(\/get-vthumb\/\d+\/[^/]+\/)\d+x\d+(_\d+)?$/, '$1orig');

const rows = [];
const seen = new Set();
const read = () => {
    const links = [...document.querySelectorAll(LINKS)];
    for (const link of links) {
        let box = link;
        while (box.parentElement && box.parentElement !== document.body
            && box.parentElement.querySelectorAll(LINKS).length <= 1)
            box = box.parentElement;
        const preview = absolute(link.getAttribute('href') || '').split('?')[0];
        const outside = [...box.querySelectorAll('a[href]')].map(a => absolute(a.getAttribute('href')))
            .filter(address => /^https?:/.test(address) && !OWN.test(hostOf(address)));
        const away = outside.find(looksVideo) || outside[0] || '';
        const page = (away || preview).replace(/^http:\/\//, 'https://');
        if (!page || seen.has(page))
            continue;
        const video = box.querySelector('video[poster]');
        const styled = [...box.querySelectorAll('[style]')].find(element => /background-image/.test(element.getAttribute('style')));
        const inline = styled ? (styled.getAttribute('style').match(/url\(["']?([^"')]+)["']?\)/) || ['', ''])[1] : '';
        const picture = box.querySelector('img');
        const raw = (video && video.getAttribute('poster')) || inline
            || (picture ? picture.currentSrc || picture.getAttribute('src') || '' : '');
        if (!raw)
            continue;
        const thumb = original(absolute(raw));
        seen.add(page);
        const titled = box.querySelector('[class*="Title"]');
        const longest = [...box.querySelectorAll('a')].map(a => a.textContent || '').reduce((a, b) => b.length > a.length ? b : a, '');
        const text = box.innerText || '';
        const timed = box.querySelector('[class*="Duration"]');
        const label = text.match(/(?:^|\n)([^\n›]{2,40})›([^\n]*)/);
        let by = label ? label[2].trim() : '';
        const half = (by.length - 1) / 2;
        if (by.length % 2 === 1 && by.length > 1 && by.slice(0, half) === by.slice(half + 1))
            by = by.slice(0, half);
        const when = text.match(/\d{1,2} [A-Z][a-z]{2,8} \d{4}|\d+ (?:minute|hour|day|week|month|year)s? ago|yesterday|today/i);
        rows.push({
            kind: 'video', page, thumb, title: ((titled && titled.textContent) || longest).replace(/\s+/g, ' ').trim(),
            site: away ? hostOf(away).replace(/^(www|m)\./i, '') : label ? label[1].trim() : SITE, by,
            dur: clock(timed ? timed.textContent : '') || clock(text), views: views(text), date: when ? when[0] : '',
            full: '', w: 0, h: 0,
        });
    }
};

const start = Date.now();
read();
for (let press = 0; press < MORE && Date.now() - start < LIMIT_MS; press++) {
    const button = [...document.querySelectorAll('button, [role="button"], a')]
        .find(element => BUTTON_WORDS.includes((element.textContent || '').trim().toLowerCase()));
    if (!button)
        break;
    const before = document.querySelectorAll(LINKS).length;
    button.scrollIntoView({ block: 'center' });
    button.click();
    let grew = false;
    for (let i = 0; i < 24 && !grew; i++) {
        await sleep(500);
        grew = document.querySelectorAll(LINKS).length > before;
    }
    if (!grew)
        break;
    await sleep(1500);
    read();
}
return rows;
