;; The object types of Ferox.
;;
;; Loaded by ferox.lsp, and read by the data set's generator when it builds
;; the levels, so keep to def_char forms with literal values: the levels
;; store each object by its type's name, states and variables, and these
;; definitions are what they are matched against.
;;
;; The first type is START, so that type number 0 is a harmless marker.

(def_char START
  (funs (ai_fun marker_ai) (draw_fun dev_draw))
  (states "art/items.spe" (stopped "start")))

;; The player's body.  Its move and drawing functions are the engine's
;; built-in player behaviour, which uses these sixteen variables by
;; position (ladder height, special power and its level, the fast power's
;; positions, the palette flash, the fire lock and the fire flash).
(def_char PLAYER
  (vars p_ladder p_unused1 p_unused2 p_unused3 p_power p_power_level
        p_fast_x1 p_fast_y1 p_fast_x2 p_fast_y2 p_unused10
        p_flash_red p_flash_green p_flash_blue p_fire_lock p_fire_flash)
  (funs (move_fun cop_mover)
        (draw_fun bottom_draw)
        (damage_fun player_damage))
  (abilities (start_hp 100)
             (start_accel 2)
             (stop_accel 3)
             (jump_xvel 4)
             (jump_yvel -13)
             (run_top_speed 6)
             (jump_top_speed 5)
             (walk_top_speed 4))
  (flags (hurtable T))
  (range 0 0)
  (draw_range 30 50)
  (states "art/cop.spe"
          (stopped "stopped0001.pcx")
          (running '("run0001.pcx" "run0002.pcx" "run0003.pcx" "run0004.pcx"
                     "run0005.pcx" "run0006.pcx" "run0007.pcx" "run0008.pcx"))
          (start_run_jump '("jump_start0001.pcx" "jump_start0002.pcx"))
          (run_jump "jump0001.pcx")
          (run_jump_fall "fall0001.pcx")
          (end_run_jump '("land0001.pcx" "land0002.pcx"))
          (flinch_up '("hurt0001.pcx" "hurt0002.pcx"))
          (dead "dead0001.pcx")
          (climbing '("climb0001.pcx" "climb0002.pcx" "climb0003.pcx" "climb0004.pcx"))
          (climb_on '("climb0001.pcx" "climb0002.pcx" "climb0003.pcx" "climb0004.pcx"
                      "climb0001.pcx" "climb0002.pcx" "climb0003.pcx"))
          (climb_off '("climb0004.pcx" "climb0003.pcx" "climb0002.pcx" "climb0001.pcx"
                       "climb0004.pcx" "climb0003.pcx" "climb0002.pcx"))))

;; The gun tops, one type per weapon in weapon order: 0 the blaster, which
;; never runs dry, and 1 the plasma gun, which fires its charges.  A top's
;; frame is its aim, 24 steps counter-clockwise from pointing right.
(def_char MGUN_TOP
  (vars top_angle top_fire_delay top_fire_flash)
  (funs (ai_fun top_ai) (draw_fun top_draw) (user_fun laser_ufun))
  (flags (is_weapon T) (unlistable T))
  (draw_range 30 50)
  (states "art/coptop.spe"
          (stopped '("4gma0001.pcx" "4gma0002.pcx" "4gma0003.pcx" "4gma0004.pcx"
                     "4gma0005.pcx" "4gma0006.pcx" "4gma0007.pcx" "4gma0008.pcx"
                     "4gma0009.pcx" "4gma0010.pcx" "4gma0011.pcx" "4gma0012.pcx"
                     "4gma0013.pcx" "4gma0014.pcx" "4gma0015.pcx" "4gma0016.pcx"
                     "4gma0017.pcx" "4gma0018.pcx" "4gma0019.pcx" "4gma0020.pcx"
                     "4gma0021.pcx" "4gma0022.pcx" "4gma0023.pcx" "4gma0024.pcx"))))

(def_char PLASMA_TOP
  (vars top_angle top_fire_delay top_fire_flash)
  (funs (ai_fun top_ai) (draw_fun top_draw) (user_fun plaser_ufun))
  (flags (is_weapon T) (unlistable T))
  (draw_range 30 50)
  (states "art/coptop.spe"
          (stopped '("4gpl0001.pcx" "4gpl0002.pcx" "4gpl0003.pcx" "4gpl0004.pcx"
                     "4gpl0005.pcx" "4gpl0006.pcx" "4gpl0007.pcx" "4gpl0008.pcx"
                     "4gpl0009.pcx" "4gpl0010.pcx" "4gpl0011.pcx" "4gpl0012.pcx"
                     "4gpl0013.pcx" "4gpl0014.pcx" "4gpl0015.pcx" "4gpl0016.pcx"
                     "4gpl0017.pcx" "4gpl0018.pcx" "4gpl0019.pcx" "4gpl0020.pcx"
                     "4gpl0021.pcx" "4gpl0022.pcx" "4gpl0023.pcx" "4gpl0024.pcx"))))

;; The ant.  It hangs from a ceiling until the player comes below, drops,
;; runs, bites, pounces, spits acid and walks on ceilings: the engine's
;; built-in ant behaviour, with its three variables (dodge request, ticks
;; since it last saw its target, start hidden).  Place a hanging ant 32
;; pixels below the ceiling.
(def_char ANT_ROOF
  (vars ant_dodge ant_unseen ant_start_hidden)
  (funs (ai_fun ant_ai) (damage_fun ant_damage) (constructor ant_cons))
  (abilities (start_hp 30)
             (run_top_speed 4)
             (jump_xvel 5)
             (jump_yvel -10)
             (jump_top_speed 6))
  (flags (hurtable T))
  (range 160 120)
  (draw_range 40 40)
  (fields ("aitype" "weapon")
          ("ant_start_hidden" "start hidden"))
  (states "art/ant.spe"
          (stopped "ant_stand0001.pcx")
          (running '("ant_run0001.pcx" "ant_run0002.pcx" "ant_run0003.pcx"
                     "ant_run0004.pcx" "ant_run0005.pcx" "ant_run0006.pcx"))
          (run_jump "ant_jump0001.pcx")
          (flinch_up '("ant_hurt0001.pcx" "ant_hurt0002.pcx"))
          (dead "ant_dead0001.pcx")
          (hanging '("ant_hang0001.pcx" "ant_hang0002.pcx"))
          (fall_start "ant_fall0001.pcx")
          (falling '("ant_fall0001.pcx" "ant_fall0002.pcx"))
          (landing '("ant_land0001.pcx" "ant_land0002.pcx"))
          (pounce_wait '("ant_pounce0001.pcx" "ant_pounce0002.pcx"))
          (fire_wait '("ant_pounce0001.pcx" "ant_fire0001.pcx"))
          (weapon_fire '("ant_fire0001.pcx" "ant_fire0002.pcx" "ant_fire0003.pcx"))
          (jump_up "ant_jump0001.pcx")
          (top_walk '("ant_ceil0001.pcx" "ant_ceil0002.pcx" "ant_ceil0003.pcx" "ant_ceil0004.pcx"))
          (ceil_fire '("ant_ceil_fire0001.pcx" "ant_ceil_fire0002.pcx"))))

;; What an ant that starts hidden is until it drops: a crack in the rock.
(def_char HIDDEN_ANT
  (vars ant_dodge ant_unseen ant_start_hidden)
  (funs (ai_fun ant_ai) (damage_fun ant_damage))
  (abilities (start_hp 30) (run_top_speed 4))
  (flags (hurtable T) (unlistable T))
  (range 160 120)
  (draw_range 40 40)
  (states "art/ant.spe"
          (stopped "ant_hidden0001.pcx")
          (hanging "ant_hidden0001.pcx")
          (hiding "ant_hidden0001.pcx")
          (dead "ant_dead0001.pcx")))

;; Shots.  Each flies straight along the course it was fired on and hurts
;; the first thing it hits; its first link is the one who fired it.
(def_char BLAST
  (funs (ai_fun shot_ai))
  (flags (unlistable T))
  (range 340 240)
  (draw_range 10 10)
  (states "art/shots.spe" (stopped '("blast0001.pcx" "blast0002.pcx"))))

(def_char PLASMA
  (funs (ai_fun shot_ai))
  (flags (unlistable T))
  (range 340 240)
  (draw_range 10 10)
  (states "art/shots.spe" (stopped '("plasma0001.pcx" "plasma0002.pcx"))))

(def_char ACID
  (funs (ai_fun shot_ai))
  (flags (unlistable T))
  (range 340 240)
  (draw_range 10 10)
  (states "art/shots.spe" (stopped '("acid0001.pcx" "acid0002.pcx"))))

;; Effects that play their frames once and vanish.
(def_char BOOM
  (funs (ai_fun effect_ai))
  (flags (unlistable T))
  (range 100 100)
  (draw_range 20 30)
  (states "art/shots.spe"
          (stopped '("boom0001.pcx" "boom0002.pcx" "boom0003.pcx" "boom0004.pcx"
                     "boom0005.pcx" "boom0006.pcx" "boom0007.pcx"))))

(def_char SPARK
  (funs (ai_fun effect_ai))
  (flags (unlistable T))
  (range 100 100)
  (draw_range 10 10)
  (states "art/shots.spe"
          (stopped '("spark0001.pcx" "spark0002.pcx" "spark0003.pcx" "spark0004.pcx"))))

;; Pick-ups: health, and charges for the plasma gun.
(def_char HEALTH
  (funs (ai_fun health_ai))
  (range 20 20)
  (draw_range 10 10)
  (states "art/items.spe" (stopped '("health1" "health1" "health1" "health1" "health2" "health2"))))

(def_char AMMO
  (funs (ai_fun ammo_ai))
  (range 20 20)
  (draw_range 10 10)
  (states "art/items.spe" (stopped '("ammo1" "ammo1" "ammo1" "ammo1" "ammo2" "ammo2"))))

;; The level's working parts.  A switch (the engine's trigger zone) turns
;; on while the player stands within xvel and yvel of it; a door object,
;; placed in the lowest cell of a door and linked to a switch, opens the
;; door's tiles once the switch is on.  A ladder object marks the top of a
;; ladder and links the marker of its foot.
(def_char SENSOR
  (vars sensor_latch)
  (funs (ai_fun sensor_ai))
  (range 60 60)
  (draw_range 10 20)
  (fields ("xvel" "trigger half width")
          ("yvel" "trigger half height")
          ("xacel" "release half width")
          ("yacel" "release half height")
          ("hp" "trigger time (0 while inside)")
          ("sensor_latch" "stays on (1)"))
  (states "art/items.spe" (stopped "switch_off") (blocking "switch_on")))

(def_char DOOR
  (funs (ai_fun door_ai) (draw_fun dev_draw))
  (range 200 200)
  (states "art/items.spe" (stopped "door_mark")))

(def_char LADDER
  (funs (ai_fun latter_ai) (draw_fun dev_draw))
  (range 40 400)
  (states "art/items.spe" (stopped "ladder_mark")))

(def_char LADDER_END
  (funs (ai_fun marker_ai) (draw_fun dev_draw))
  (states "art/items.spe" (stopped "ladder_end")))

;; A save point: standing at it and pressing down saves the game into a
;; slot the player picks.
(def_char SAVE_POINT
  (funs (ai_fun save_point_ai))
  (range 30 30)
  (draw_range 10 20)
  (states "art/items.spe" (stopped "save_off") (running "save_on")))

;; The way on: aitype is the number of the next level ("levels/levelNN.spe").
(def_char EXIT
  (funs (ai_fun exit_ai))
  (range 30 30)
  (draw_range 20 40)
  (fields ("aitype" "next level"))
  (states "art/items.spe"
          (stopped '("exit0001.pcx" "exit0002.pcx" "exit0003.pcx" "exit0004.pcx"))))

;; The end of the game.
(def_char FINISH
  (funs (ai_fun finish_ai))
  (range 30 30)
  (draw_range 20 40)
  (states "art/items.spe"
          (stopped '("finish0001.pcx" "finish0002.pcx" "finish0003.pcx" "finish0004.pcx"))))
