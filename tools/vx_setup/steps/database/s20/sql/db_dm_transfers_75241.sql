-- The sums of the lines of a key range: the price of the line's unit
-- (its own price with tax for receipts, returns and inventory surpluses,
-- and for repricings of a lot; its sale price for sales; else the lot's
-- accounting price) times its quantity, and the tax that sum holds at the
-- rate of the lot's output tax for sales, of its input tax otherwise.
update T set
  TRANSFERS_SUM = P.PRICE * T.QUANTITY,
  TRANSFERS_NDS = (P.PRICE - P.PRICE / (P.RATE / 100 + 1)) * T.QUANTITY
from DM_TRANSFERS T
join (select T2.DM_TRANSFERS_ID,
             isnull(case when D.DM_DOC_TYPE_ID in (7, 8) then TOUT.TAXE_PERC else TIN.TAXE_PERC end, 0) as RATE,
             case when D.DM_DOC_TYPE_ID in (1, 3, 12) then T2.SUM_NDS
                  when D.DM_DOC_TYPE_ID in (4, 9) and T2.DM_REPRICE_LOTS_ID > 0 then T2.SUM_NDS
                  when D.DM_DOC_TYPE_ID in (7, 8) then T2.SALE_SUM
                  else L.DEV_PRICE end * isnull(T2.MEASURE_FACTOR, 1) as PRICE
      from DM_TRANSFERS T2
      join DM_DOC D on D.DM_DOC_ID = T2.DM_DOC_ID
      join DM_LOTS L on L.DM_LOTS_ID = T2.DM_LOTS_ID
      left join FM_TAXE_DET TIN on TIN.FM_TAXE_DET_ID = L.FM_TAXE_DET_IN_ID
      left join FM_TAXE_DET TOUT on TOUT.FM_TAXE_DET_ID = L.FM_TAXE_DET_OUT_ID
      where T2.DM_TRANSFERS_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE) P on P.DM_TRANSFERS_ID = T.DM_TRANSFERS_ID
