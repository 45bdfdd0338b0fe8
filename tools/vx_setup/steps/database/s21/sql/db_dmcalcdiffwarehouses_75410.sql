ALTER PROCEDURE [dbo].[dmCalcDiffWarehouses](@date DATETIME)
AS
BEGIN
  SET NOCOUNT ON
  declare @PREC int, @ID int, @QNT numeric(38, 10), @W_QNT numeric(38, 10), @LOTS_ID int, @WH_ID int

  set @ID = 1
  set @PREC = 10
  -- the whole history counts, whatever date is passed
  SET @date = 0

  delete DM_WAREHOUSE_DIFF

  declare CalcCursor cursor local fast_forward for
    select sum(M.QNT), M.DM_LOTS_ID, M.DM_WAREHOUSES_ID
      from (-- stock rows with a quantity whose lot no accepted document moved
            select distinct W.DM_LOTS_ID, W.DM_WAREHOUSES_ID, 0 as QNT
              from DM_WAREHOUSE W
              left outer join DM_TRANSFERS T on T.DM_LOTS_ID = W.DM_LOTS_ID
              left outer join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
                                      and ISNULL(D.ACCEPTED, 0) = 1
                                      and D.ACCEPT_DATE >= @date
             where W.QUANTITY <> 0
               and D.DM_DOC_ID is null
            union all
            -- receipts
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (1, 12)
               and D.ACCEPT_DATE >= @date
               and ISNULL(D.ACCEPTED, 0) = 1
            union all
            -- expenses, moves out of the giving warehouse
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11, 13)
               and D.ACCEPT_DATE >= @date
               and ISNULL(D.ACCEPTED, 0) = 1
               and T.DM_REPRICE_LOTS_ID is null
            union all
            -- moves and repricings into the receiving warehouse
            select T.DM_LOTS_ID, D.DM_SOURCE_WH_ID, T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (4, 9)
               and D.ACCEPT_DATE >= @date
               and ISNULL(D.ACCEPTED, 0) = 1
            union all
            -- the repriced lot leaves the document's warehouse
            select T.DM_REPRICE_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID in (4, 9)
               and D.ACCEPT_DATE >= @date
               and ISNULL(D.ACCEPTED, 0) = 1
               and T.DM_REPRICE_LOTS_ID is not null
            union all
            -- retail sales, by the line's own acceptance
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, -T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 8
               and T.ACPT_RETAIL_DATE >= @date
               and ISNULL(T.IS_ACPT_RETAIL, 0) = 1
               and ISNULL(T.RETAIL_ITEM_ID, 0) = 0
            union all
            -- retail returns
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.QUANTITY * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 8
               and T.ACPT_RETAIL_DATE >= @date
               and ISNULL(T.IS_ACPT_RETAIL, 0) = 1
               and ISNULL(T.RETAIL_ITEM_ID, 0) > 0
            union all
            -- inventory corrections
            select T.DM_LOTS_ID, D.DM_WAREHOUSES_ID, T.LACK * T.MEASURE_FACTOR
              from DM_TRANSFERS T
              join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
             where D.DM_DOC_TYPE_ID = 3
               and D.ACCEPT_DATE >= @date
               and ISNULL(D.ACCEPTED, 0) = 1
               and ABS(round(T.LACK, 6)) > 0.000001) M
      -- only lots that exist
      inner join DM_LOTS L on L.DM_LOTS_ID = M.DM_LOTS_ID
     group by M.DM_LOTS_ID, M.DM_WAREHOUSES_ID

  open CalcCursor
  fetch next from CalcCursor into @QNT, @LOTS_ID, @WH_ID
  while @@FETCH_STATUS = 0
  begin
    -- 0 when the lot has no stock row in the warehouse
    set @W_QNT = 0
    select @W_QNT = IsNull(QUANTITY, 0)
      from DM_WAREHOUSE
     where DM_LOTS_ID = @LOTS_ID
       and DM_WAREHOUSES_ID = @WH_ID

    -- a row only for a difference or a negative stock
    if round(IsNull(@QNT, 0), @PREC) <> round(@W_QNT, @PREC) or round(@W_QNT, @PREC) < 0
    begin
      set @ID = @ID + 1
      insert into DM_WAREHOUSE_DIFF (DM_WAREHOUSE_DIFF_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, CURRENT_COUNT)
      values (@ID, @LOTS_ID, @WH_ID, round(IsNull(@QNT, 0), @PREC), round(@W_QNT, @PREC))
    end

    fetch next from CalcCursor into @QNT, @LOTS_ID, @WH_ID
  end
  close CalcCursor
  deallocate CalcCursor

  -- negative stock rows of existing lots the first pass did not list
  declare NegCursor cursor local fast_forward for
    select W.QUANTITY, W.DM_LOTS_ID, W.DM_WAREHOUSES_ID
      from DM_WAREHOUSE W
      inner join DM_LOTS L on L.DM_LOTS_ID = W.DM_LOTS_ID
     where W.QUANTITY < 0
       and not exists (select * from DM_WAREHOUSE_DIFF F
                        where F.DM_WAREHOUSES_ID = W.DM_WAREHOUSES_ID
                          and F.DM_LOTS_ID = W.DM_LOTS_ID)

  open NegCursor
  fetch next from NegCursor into @W_QNT, @LOTS_ID, @WH_ID
  while @@FETCH_STATUS = 0
  begin
    set @ID = @ID + 1
    insert into DM_WAREHOUSE_DIFF (DM_WAREHOUSE_DIFF_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, CALC_COUNT, CURRENT_COUNT)
    values (@ID, @LOTS_ID, @WH_ID, 0, round(@W_QNT, @PREC))

    fetch next from NegCursor into @W_QNT, @LOTS_ID, @WH_ID
  end
  close NegCursor
  deallocate NegCursor
END
