// VK Video's search page as the site shows it: round after round, reads the video cards and
// scrolls for more, stopping after ROUNDS rounds or five rounds in a row without anything new.
const ROUNDS = __ROUNDS__;
const IDLE_ROUNDS = 5;
const SITE = 'vkvideo.ru';
const CARD = '[data-testid="video_card_layout"]';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const text = element => element ? (element.textContent || '').replace(/\u00a0/g, ' ').trim() : '';
const seconds = value => {
    const pieces = String(value || '').split(':');
    if (!value || pieces.some(piece => !/^\d+$/.test(piece.trim())))
        return 0;
    return pieces.reduce((total, piece) => total * 60 + Number(piece), 0);
};
// Russian and English counts: "1,2 тыс." is 1200, "3 млн" three million.
const count = value => {
    const found = String(value || '').match(/([\d\s\u00a0.,]*\d)\s*(тыс|млн|млрд|k|m|b)?/i);
    if (!found)
        return 0;
    const number = Number(found[1].replace(/[\s\u00a0]/g, '').replace(',', '.').replace(/,/g, ''));
    const unit = (found[2] || '').toLowerCase();
    const times = { 'тыс': 1e3, 'k': 1e3, 'млн': 1e6, 'm': 1e6, 'млрд': 1e9, 'b': 1e9 }[unit] || 1;
    return Number.isFinite(number) ? Math.round(number * times) : 0;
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
        const link = card.querySelector('a[data-testid="video_card_thumb"]') || card.querySelector('a[href*="/video"]');
        if (!link)
            continue;
        const page = link.href.split('?')[0];
        if (!/\/video-?\d+_\d+/.test(page) || seen.has(page))
            continue;
        seen.add(page);
        const picture = card.querySelector('img');
        const info = text(card.querySelector('[data-testid="video_card_additional_info"]')).split('·').map(part => part.trim())
            .filter(part => part);
        const viewsPart = info.find(part => /просмотр|view/i.test(part));
        rows.push({
            kind: 'video', page, thumb: picture ? picture.currentSrc || picture.src || '' : '',
            title: text(card.querySelector('[data-testid="video_card_title"]')) || (picture ? picture.alt || '' : ''),
            site: SITE, by: text(card.querySelector('[data-testid="video_card_owner"]')),
            dur: seconds(text(card.querySelector('[data-testid="video_card_duration"]'))),
            views: viewsPart ? count(viewsPart) : 0, date: info.filter(part => part !== viewsPart).join(' · '),
            full: '', w: 0, h: 0,
        });
        fresh++;
    }
    idle = fresh ? 0 : idle + 1;
    if (cards.length)
        cards[cards.length - 1].scrollIntoView({ block: 'end' });
    window.scrollTo(0, document.body.scrollHeight);
    await sleep(1800);
}
return rows;
