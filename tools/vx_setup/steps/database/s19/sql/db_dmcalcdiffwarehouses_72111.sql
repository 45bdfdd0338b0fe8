ALTER PROCEDURE dmCalcDiffWarehouses(@date DATETIME)
AS
BEGIN
  SET NOCOUNT ON
  declare @Prec int, @ID int, @LotsID int, @WhID int, @Calc float, @Current float
  set @date = 0
  set @Prec = dbo.dmCalc_GetPrecision(1)
  delete from DM_WAREHOUSE_DIFF
  set @ID = 1
  declare Moves cursor local fast_forward for
    select M.DM_LOTS_ID, M.DM_WAREHOUSES_ID, Sum(M.QUANTITY)
      from (select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.QUANTITY * T.MEASURE_FACTOR as QUANTITY
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 1
               and IsNull(D.ACCEPTED, 0) = 1
               and D.ACCEPT_DATE >= @date
            union all
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11)
               and IsNull(D.ACCEPTED, 0) = 1
               and D.ACCEPT_DATE >= @date
               and T.DM_REPRICE_LOTS_ID is null
            union all
            select T.DM_LOTS_ID, D.DM_SOURCE_WH_ID, T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (4, 9)
               and IsNull(D.ACCEPTED, 0) = 1
               and D.ACCEPT_DATE >= @date
            union all
            select T.DM_REPRICE_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (4, 9)
               and IsNull(D.ACCEPTED, 0) = 1
               and D.ACCEPT_DATE >= @date
           and T.DM_REPRICE_LOTS_ID is not null
            union all
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 8
               and T.IS_ACPT_RETAIL = 1
               and IsNull(T.RETAIL_ITEM_ID, 0) = 0
               and T.ACPT_RETAIL_DATE >= @date
            union all
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 8
               and T.IS_ACPT_RETAIL = 1
               and T.RETAIL_ITEM_ID > 0
               and T.ACPT_RETAIL_DATE >= @date
            union all
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.LACK * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              inner join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 3
               and IsNull(D.ACCEPTED, 0) = 1
               and D.ACCEPT_DATE >= @date
               and Abs(Round(T.LACK, 6)) > 0.000001) M
     group by M.DM_LOTS_ID, M.DM_WAREHOUSES_ID
  open Moves
  fetch next from Moves into @LotsID, @WhID, @Calc
  while @@FETCH_STATUS = 0
  begin
    set @Current = 0
    select @Current = IsNull(QUANTITY, 0)
      from DM_WAREHOUSE
     where DM_LOTS_ID = @LotsID
       and DM_WAREHOUSES_ID = @WhID
    set @ID = @ID + 1
    insert into DM_WAREHOUSE_DIFF (DM_WAREHOUSE_DIFF_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, CURRENT_COUNT)
    values (@ID, @LotsID, @WhID, Round(@Calc, @Prec), Round(@Current, @Prec))
    fetch next from Moves into @LotsID, @WhID, @Calc
  end
  close Moves
  deallocate Moves
END
