// Whether TikTok shows its robot check: a shown challenge box or frame, or the challenge's
// words at the start of the page's text. Answers "robot" or "ok".
(() => {
    const CAPTCHA = '#captcha-verify-container, #captcha_container, #tiktok-verify-ele, .captcha_verify_container, '
        + '[class*="captcha-verify" i], iframe[src*="captcha" i]';
    const PHRASES = /drag the slider|drag the puzzle|verify to continue|select 2 objects|rotate the object/i;
    const shown = [...document.querySelectorAll(CAPTCHA)].some(element => element.getBoundingClientRect().width > 0);
    const text = document.body ? document.body.innerText || '' : '';
    return shown || PHRASES.test(text.slice(0, 4000)) ? 'robot' : 'ok';
})()
