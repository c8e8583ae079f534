-- Pore-space submodel and soil-structure dynamics: the rows they read when a user switches them
-- on (settings vesk and BD_dynamics). The demo settings keep both off, so the demo plot runs as
-- before. There is no vesk_i.ini in the data path: the submodel starts from its built-in pools.

-- A field-traffic machine (wheel load kN, inflation pressure kPa, tracked area m², width m).
-- demo values
INSERT INTO GVODEVPA (ITEM_IX, NAME, wheel_tracked_area, inflation_pressure, wheel_load,
                      permanent_traffic_lanes, working_width) VALUES
(1, 'tractor 100 kW', 0.3, 120, 25, 0, 3.0);

-- C:N ratios of the pore-space pools: fom1 the share on its way to DOM, fom2/fom3 the labile parts
-- of residues/manures, fom4/fom5 their resistant parts. demo values
INSERT INTO GVO_vesk (ITEM_IX, cnr_fom1, cnr_fom2, cnr_fom3, cnr_fom4, cnr_fom5, cnr_aom, cnr_rom, cnr_dom) VALUES
(1, 10, 20, 10, 80, 25, 8.5, 11, 10);

-- Bioturbation factor (g/cm³ per day of biologically active time). demo value
INSERT INTO GVOSSDPA (ITEM_IX, f_bioturb) VALUES
(1, 0.001);

-- Density limit of compaction of the plough layer (g/cm³). demo value
UPDATE GRVHRZN SET ARD = 1.75 WHERE NAME = 'Ap_L';
