ALTER FUNCTION dbo.dmGetTransfers(@meds_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  -- The net quantity the counted movements of the drug brought into the
  -- warehouse and took out of it from the day of @date on.
  DECLARE @day int, @income numeric(20,10), @expense numeric(20,10)
  SET @day = datediff(day, 0, @date)
  SELECT @income = sum(case when d.DM_DOC_TYPE_ID = 3 then t.LACK else t.QUANTITY * t.MEASURE_FACTOR end)
    FROM DM_TRANSFERS t inner join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID inner join DM_LOTS l on l.DM_LOTS_ID = t.DM_LOTS_ID
   WHERE l.DM_MEDS_ID = @meds_id
     AND t.TRANSFER_WH_IN = @wh_id
     AND IsNull(t.IS_ACPT_RETAIL, 0) = 1
     AND t.TRANSFER_ACCEPTED_DATE >= @day
  SELECT @expense = sum(-t.QUANTITY * t.MEASURE_FACTOR)
    FROM DM_TRANSFERS t inner join DM_LOTS l on l.DM_LOTS_ID = t.DM_LOTS_ID
   WHERE l.DM_MEDS_ID = @meds_id
     AND t.TRANSFER_WH_OUT = @wh_id
     AND IsNull(t.IS_ACPT_RETAIL, 0) = 1
     AND t.TRANSFER_ACCEPTED_DATE >= @day
  RETURN IsNull(@income, 0) + IsNull(@expense, 0)
END
