// Twitch's video search page as the site shows it: round after round, reads the past
// broadcasts and scrolls the page's scrolling boxes for more, stopping after ROUNDS rounds or
// four rounds in a row without anything new.
const ROUNDS = __ROUNDS__;
const IDLE_ROUNDS = 4;
const SITE = 'twitch.tv';
const CARD = '[data-a-target="search-result-video"]';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = element => element ? (element.textContent || '').replace(/\u00a0/g, ' ').trim() : '';
const seconds = value => {
    const pieces = String(value || '').split(':');
    if (!value || pieces.some(piece => !/^\d+$/.test(piece.trim())))
        return 0;
    return pieces.reduce((total, piece) => total * 60 + Number(piece), 0);
};
const count = value => {
    const found = String(value || '').replace(/,/g, '').match(/(\d+(?:\.\d+)?)\s*([kmb])?/i);
    if (!found)
        return 0;
    const times = { k: 1e3, m: 1e6, b: 1e9 }[(found[2] || '').toLowerCase()] || 1;
    return Math.round(Number(found[1]) * times);
};

for (let i = 0; i < 40 && !document.querySelector(CARD); i++)
    await sleep(500);

const rows = [];
const seen = new Set();
let idle = 0;
for (let round = 0; round < ROUNDS && idle < IDLE_ROUNDS; round++) {
    let fresh = 0;
    const cards = [...document.querySelectorAll(CARD)];
    for (const card of cards) {
        // The site's video pages live under "/videos/".
        const link = card.querySelector('a[href*="/video/"], a[href*="/videos/"]');
        if (!link)
            continue;
        const page = link.href.split('?')[0];
        if (seen.has(page))
            continue;
        seen.add(page);
        const picture = card.querySelector('img');
        const source = picture ? picture.currentSrc || picture.src || '' : '';
        // Thumbnails come in the size of the card; the same address serves them at 1280x720.
        const thumb = source.replace(/-\d+x\d+\.(jpg|png)$/, '-1280x720.$1');
        const titles = [...card.querySelectorAll('span[title]')].map(span => span.getAttribute('title') || '');
        const viewsTitle = titles.find(title => /view/i.test(title));
        const owner = card.querySelector('p[title]');
        rows.push({
            kind: 'video', page, thumb, title: text(card.querySelector('strong a, strong')) || (picture ? picture.alt || '' : ''),
            site: SITE, by: owner ? owner.getAttribute('title') || '' : '',
            dur: seconds(text(card.querySelector('[class*="MediaCardStat"]'))),
            views: viewsTitle ? count(viewsTitle) : 0, date: titles.find(title => title !== viewsTitle) || '',
            full: '', w: 0, h: 0,
        });
        fresh++;
    }
    idle = fresh ? 0 : idle + 1;
    if (cards.length)
        cards[cards.length - 1].scrollIntoView({ block: 'end' });
    for (const box of document.querySelectorAll('.simplebar-scroll-content, [data-a-target="root-scroller"], main'))
        box.scrollTop = box.scrollHeight;
    await sleep(1500);
}
return rows;
