// Copyseeker: the picture goes into the page's own file box, which uploads it and opens the
// results itself.
let input = null;
for (let i = 0; i < 40 && !input; i++) {
    input = document.querySelector('input[type="file"]');
    if (!input)
        await pause(250);
}
if (!input)
    throw new Error("Copyseeker's upload box isn't there");
givePhoto(input);
input.dispatchEvent(new Event('input', { bubbles: true }));
input.dispatchEvent(new Event('change', { bubbles: true }));
return 'sent';
