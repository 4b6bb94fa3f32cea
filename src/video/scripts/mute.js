// Keeps every media element of a muted player silent.
(function () {
    for (const name of ['loadstart', 'play', 'playing', 'volumechange']) {
        document.addEventListener(name, (event) => {
            const target = event.target;
            if (target instanceof HTMLMediaElement && !target.muted)
                target.muted = true;
        }, true);
    }
})();
