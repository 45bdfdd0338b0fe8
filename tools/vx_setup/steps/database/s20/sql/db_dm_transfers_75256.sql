-- The sums of the lines of a key range from the lot's accounting price:
-- the price times the quantity times the line's factor (none or 0 counts
-- as 1), and the tax that sum holds at the rate of the lot's input tax,
-- each in both columns.
update T set
  TRANSFERS_SUM = S.LINE_SUM,
  TRANSFERS_R_SUM = S.LINE_SUM,
  TRANSFERS_NDS = S.LINE_SUM - S.LINE_SUM / (1 + S.RATE / 100),
  TRANSFERS_R_NDS = S.LINE_SUM - S.LINE_SUM / (1 + S.RATE / 100)
from DM_TRANSFERS T
join (select T2.DM_TRANSFERS_ID,
             isnull(TIN.TAXE_PERC, 0) as RATE,
             L.DEV_PRICE * T2.QUANTITY
               * case when isnull(T2.MEASURE_FACTOR, 1) = 0 then 1 else isnull(T2.MEASURE_FACTOR, 1) end as LINE_SUM
      from DM_TRANSFERS T2
      join DM_LOTS L on L.DM_LOTS_ID = T2.DM_LOTS_ID
      left join FM_TAXE_DET TIN on TIN.FM_TAXE_DET_ID = L.FM_TAXE_DET_IN_ID
      where T2.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE) S on S.DM_TRANSFERS_ID = T.DM_TRANSFERS_ID
