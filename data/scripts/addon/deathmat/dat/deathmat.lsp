;; The start-up script of a game hosted from the multiplayer screens (and of
;; every machine that joins it): the game's own script, then the level the
;; host form chose, written by that form into addon/deathmat/levelset.lsp.
;; Without a chosen level the game starts on its usual first level.
(load "ferox.lsp")
(setq net_levels nil)
(load "addon/deathmat/levelset.lsp")
(if net_levels (set_first_level (car net_levels)))
(start_server)
